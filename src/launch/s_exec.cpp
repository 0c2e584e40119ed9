#include "launch/s_exec.h"

#include <shellapi.h>
#include <shlobj.h>

#include "diag/trace.h"
#include "launch/shell_texts.h"
#include "util/file_system.h"
#include "util/strings.h"
#include "util/system.h"
#include "win/window.h"

namespace {

std::wstring OrEmpty(const std::optional<std::wstring>& s) { return s ? *s : std::wstring(); }

// A name without any folder part: it is never taken from the current folder, where anything
// may have been put, nor handed to the shell, which would look there first.
bool IsBareName(const std::wstring& text) { return text.find_first_of(L"\\/:") == std::wstring::npos; }

}  // namespace

S_Exec::S_Exec() : owner_(win::MainWindowHandle()) {}

bool S_Exec::SetShowCmd(int show) {
  show_ = show;
  return true;
}

bool S_Exec::SetVerb(const std::wstring& verb) {
  verb_ = verb;
  return true;
}

bool S_Exec::SetProgram(const std::wstring& program) {
  program_ = !IsBareName(program) && FileExists(program) ? program : FindProgram(program);
  return true;
}

bool S_Exec::SetParameters(const std::wstring& parameters) {
  parameters_ = parameters;
  return true;
}

bool S_Exec::Explore(const std::wstring& parameters) {
  SetProgram(L"explorer.exe");
  SetParameters(parameters);
  return Run();
}

INT_PTR S_Exec::CallShellExecute(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                             const wchar_t* directory, int show) {
  return reinterpret_cast<INT_PTR>(::ShellExecuteW(owner, verb, file, parameters, directory, show));
}

bool S_Exec::CallShellExecuteEx(SHELLEXECUTEINFOW& info) { return ::ShellExecuteExW(&info) != FALSE; }

int S_Exec::Report(const std::wstring& message) { return MessageBoxLog(message); }

std::wstring S_Exec::FailureMessage(INT_PTR code) const {
  std::wstring message;
  if (const wchar_t* text = ShellErrorText(code, ShellErrorTexts::kSimpleRunner))
    message = text;
  else
    message = L"Error\n" + OrEmpty(program_) + L"\n" + OrEmpty(parameters_);
  message += L"\nOperation=\"" + OrEmpty(verb_) + L"\"";
  message += L"\nFile=\"" + OrEmpty(program_) + L"\"";
  message += L"\nParamaters=\"" + OrEmpty(parameters_) + L"\"";
  return message;
}

bool S_Exec::Run() {
  if (program_ && IsBareName(*program_)) {
    Report(FailureMessage(SE_ERR_FNF));
    return false;
  }
  const wchar_t* file = program_ ? program_->c_str() : OrNull(parameters_);
  const wchar_t* parameters = program_ ? OrNull(parameters_) : nullptr;
  INT_PTR code = CallShellExecute(owner_, OrNull(verb_), file, parameters, OrNull(directory_), show_);
  if (code > 32) return true;
  if (verb_ && *verb_ == L"properties") {
    // The shell opens a properties sheet only through the item's context menu.
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_INVOKEIDLIST;
    info.hwnd = owner_;
    info.lpVerb = verb_->c_str();
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = SW_SHOWNORMAL;
    return CallShellExecuteEx(info);
  }
  Report(FailureMessage(code));
  return false;
}

std::wstring FindProgram(const std::wstring& name) {
  // An empty name would otherwise "find" the program-files folder itself.
  if (name.empty()) return name;
  std::wstring candidate =
      WithTrailingSeparator(GetSpecialFolder(CSIDL_PROGRAM_FILES), EmptyPath::kStaysEmpty, EndsIn::kBackslashOnly) + name;
  if (!IsBareName(name) && FileExists(name)) candidate = name;
  if (!FileExists(candidate)) {
    for (const wchar_t* folder : {L"C:\\Program Files\\", L"C:\\Program Files (x86)\\"}) {
      if (FileExists(folder + name)) {
        candidate = folder + name;
        break;
      }
    }
  }
  if (FileExists(candidate)) return candidate;
  // Only a bare name is looked for in the system's folders: a path or an address names one
  // file, and when that is missing a system program of the same name must not start instead.
  if (IsBareName(name) && ToLowerCase(FileExtension(name)) == L"exe") {
    std::wstring file = FileNamePart(name);
    for (int csidl : {CSIDL_WINDOWS, CSIDL_SYSTEM}) {
      std::wstring path =
          WithTrailingSeparator(GetSpecialFolder(csidl), EmptyPath::kStaysEmpty, EndsIn::kBackslashOnly) + file;
      if (FileExists(path)) return path;
    }
  }
  return name;
}
