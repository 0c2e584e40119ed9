// The launcher that takes a loosely named target (a path, a quoted path, a bare program name
// or the display name of a well-known application), turns it into a file that exists, and
// starts it through the shell, else directly as a process. The guard's report uses it.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

// One row of the table of well-known applications; the table ends with an empty name.
struct KnownApp {
  const wchar_t* name;        // display name
  const wchar_t* executable;  // file name, ending in ".exe"
  int no_quote;               // parameters are passed as they are
};
extern const KnownApp KnownAppTable[];

// The display name whose program shows the guard's message.
inline constexpr wchar_t kMessageBoxApp[] = L"Message Box";

// ShellExec: the launcher described at the top of this file: resolves a loosely named target
// to an existing file, then starts it through the shell, else as a process.
class ShellExec {
 public:
  ShellExec() = default;
  virtual ~ShellExec() = default;

  virtual bool SetNoQuote(int flag);
  virtual bool SetNoResolve(int flag);
  virtual bool SetOwner(HWND owner);
  virtual bool SetVerb(const std::wstring& verb);
  // Resolves the text to an existing target; true when one was found. Otherwise the program
  // is the text as given.
  virtual bool SetProgram(const std::wstring& text);
  // With no program yet the text is the program. Otherwise quoted as one argument (its own
  // quotes escaped) unless it starts with a quote or the no-quote flag is set.
  virtual bool SetParameters(const std::wstring& text);
  virtual bool SetDirectory(const std::wstring& folder);
  virtual bool SetShowCmd(int show);
  // Runs with the verb "print" when there is a program and no parameters; then the verb is
  // "open". True when the verb was "print".
  virtual bool Print();
  // The shell first; the program directly only when the shell could not hand over a file it
  // found (never after a refusal or a Cancel) and the program is a full path to an .exe or
  // .com. A bare name or one that names no existing file is not handed to the shell at all.
  // False (and the shell's error shown) when nothing started.
  virtual bool Run();
  virtual std::wstring GetProgram() const { return program_.value_or(L""); }
  virtual std::wstring GetParameters() const { return parameters_.value_or(L""); }
  virtual std::wstring GetDirectory() const { return directory_.value_or(L""); }
  virtual bool SetProgramByName(const std::wstring& name);
  // The program's folder becomes the working directory when the program is an .exe.
  virtual bool SetDirectoryFromProgram();
  // Looks in the registered application paths, then the usual folders (never the current
  // one); always true, the candidate (usable or not) is in FoundPath.
  virtual bool SearchProgram(const std::wstring& text);
  // The registered application path of the text's name; true when it names an existing target.
  virtual bool LookupAppPath(const std::wstring& text);
  // The executable for a display name: the table's, or the one the "ORBA" profile's [App]
  // names. A table row sets the no-quote flag to its own.
  virtual std::wstring ProgramForName(const std::wstring& name, const KnownApp* table);

  [[nodiscard]] int NoQuote() const { return no_quote_; }
  [[nodiscard]] const std::wstring& FoundPath() const { return found_; }
  [[nodiscard]] INT_PTR LastResult() const { return last_result_; }
  [[nodiscard]] const std::wstring& DisplayName() const { return display_name_; }

  // The words for a shell result of 32 or less, with the File and Paramaters lines.
  [[nodiscard]] std::wstring FailureMessage(INT_PTR code) const;
  // Shows a failure: MessageBoxLog (the trace log alone while there is no main window).
  virtual int Report(const std::wstring& message);

 protected:
  // What the platform answers; tests put folders, keys and calls of their own in place.
  virtual std::wstring SystemFolder();
  virtual std::wstring WindowsFolder();
  virtual std::wstring ProgramFolder();
  virtual std::wstring ProgramFilesFolder();
  virtual HKEY AppPathsRoot();
  // [App] of the shared profile "ORBA" when only the administrators can write it, else the
  // user's own (Software\Fennic\ORBA\App under the current user).
  virtual std::wstring AppSetting(const std::wstring& key, const std::wstring& def);
  virtual int SearchProgramFilesSetting();
  // The shell's result (above 32 on success, else its SE_ERR code) and the system's error.
  virtual INT_PTR CallShellExecute(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                                   const wchar_t* directory, int show, DWORD& error);
  // Starts exactly the application file, never one found by a search.
  virtual bool CallCreateProcess(const std::wstring& application, std::wstring commandLine, const wchar_t* directory);

 private:
  HWND owner_ = nullptr;
  std::optional<std::wstring> verb_, program_, parameters_, directory_;
  int show_ = SW_SHOWNORMAL;
  INT_PTR last_result_ = 0;
  std::wstring display_name_;
  int no_quote_ = 0;
  int no_resolve_ = 0;
  std::wstring found_;
};

// The existence test of the launcher: a network path only for access, else a readable status.
[[nodiscard]] bool TargetExists(const std::wstring& path);
// A folder, or a file that is not empty.
[[nodiscard]] bool TargetUsable(const std::wstring& path);

// The guard's report when the running copy cannot be brought forward: the message goes,
// unquoted, to the program registered as "Message Box". When that cannot be started the
// message goes to MessageBoxLog (the trace log alone while there is no main window).
// True when the program was started.
bool ReportSwitchFailure(const std::wstring& message);
bool ReportSwitchFailure(const std::wstring& message, ShellExec& exec);
