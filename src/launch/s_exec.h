// Opening documents, folders and programs through the shell, with the failure told in words.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <optional>
#include <string>

// S_Exec: the simple shell runner: opens a document, folder or program through ShellExecute
// with a verb and a show mode, and tells a failure in words. ShellExec is the launcher's
// fuller one.
class S_Exec {
 public:
  S_Exec();
  virtual ~S_Exec() = default;

  virtual bool SetShowCmd(int show);
  virtual bool SetVerb(const std::wstring& verb);
  // The program as named when it exists, else as FindProgram finds it.
  virtual bool SetProgram(const std::wstring& program);
  virtual bool SetParameters(const std::wstring& parameters);
  virtual bool Run();
  virtual bool Explore(const std::wstring& parameters);

  // The message a failed run shows for a shell result code.
  [[nodiscard]] std::wstring FailureMessage(INT_PTR code) const;

 protected:
  // The shell calls; tests put their own in place.
  virtual INT_PTR CallShellExecute(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                               const wchar_t* directory, int show);
  virtual bool CallShellExecuteEx(SHELLEXECUTEINFOW& info);
  virtual int Report(const std::wstring& message);

 private:
  HWND owner_;
  int show_ = SW_SHOWNORMAL;
  std::optional<std::wstring> verb_, program_, parameters_, directory_;
};

// A full path of the program that exists (program-files folders, and for an .exe the
// Windows and System folders), or name unchanged.
[[nodiscard]] std::wstring FindProgram(const std::wstring& name);
