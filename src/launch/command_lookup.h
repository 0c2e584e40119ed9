// Finding and running commands through the command processor: a command line written to a
// batch file and started hidden, and the full path of a command found by "where".
#pragma once

#include <string>

#include "util/text_encoding.h"  // FitsShiftJis, for the batch lines

// Writes the command line into a batch file of the day and starts it hidden, without waiting.
// False, and nothing run, when the batch file cannot hold the line unchanged (a character
// outside code page 932): a mangled command line is never run.
bool RunBatch(const std::wstring& commandLine);
// The full path of a command on the search path, the command itself when it names an existing
// file by a path, or empty when nothing is found within about ten seconds.
[[nodiscard]] std::wstring get_which(const std::wstring& command);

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
