// Finding and running commands through the command processor: a command line written to a
// batch file and started hidden, and the full path of a command found by "where".
#pragma once

#include <windows.h>

#include <string>

// Writes the command line into a batch file of the day and starts it hidden, without waiting,
// through the command processor of the System folder in the batch file's own folder; it runs
// on after the call. False, and nothing run, when the batch file cannot hold the line
// unchanged (a character outside code page 932) or nothing could be started: a mangled
// command line is never run.
bool RunBatch(const std::wstring& commandLine);
// get_which: which file a command name runs (the "where" command's answer).
// The full path of a command on the search path, the command itself when it names an existing
// file by a path, or empty when nothing is found within the command bound ("where" is then
// ended). "where.exe" (the first on the search path, never the current folder's) runs
// directly with its output in a file of the day. Names holding signs of the command
// processor are not looked up.
[[nodiscard]] std::wstring get_which(const std::wstring& command);

struct CommandResult {
  bool started = false;
  bool finished = false;  // ended by itself within the bound
  DWORD exitCode = 0;
};
// Runs a program (full path) with no window, in folder, with standard output and error into
// out (null: its own), and waits for it within the command bound and this thread's stop
// (util/stop_signal.h); one that passes them is ended with everything it started.
CommandResult RunHidden(const std::wstring& program, const std::wstring& arguments, const std::wstring& folder,
                        HANDLE out);
// How long RunHidden and get_which wait for a command (10 s); returns the bound it replaces.
DWORD SetCommandLimitMs(DWORD limit);
// The command processor of the System folder.
[[nodiscard]] std::wstring CommandProcessorPath();
// A path in double quotes for a line of a batch file, its "%" doubled so that nothing in it
// is taken for a variable; "&", "|", "^", "(" and ")" inside the quotes are plain text.
[[nodiscard]] std::wstring QuoteForBatch(const std::wstring& path);

// Without leading and trailing white space and NUL characters.
[[nodiscard]] std::wstring TrimSpace(const std::wstring& text);
// In double quotes when it holds a comma, tab, space, CR or LF, unless already quoted.
[[nodiscard]] std::wstring QuoteArgument(const std::wstring& text);
// Without every pair of matching double or single quotes around it.
[[nodiscard]] std::wstring UnquoteArgument(const std::wstring& text);
// The batch folder of the day: work folders\cmd_bat\YYYYMMDD, created.
[[nodiscard]] std::wstring CommandWorkFolder();
// The batch file for a command line: its signs and separators turned into underscores, at
// most 50 characters, in the batch folder of the day.
[[nodiscard]] std::wstring BatchFilePath(const std::wstring& commandLine);
