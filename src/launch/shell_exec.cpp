#include "launch/shell_exec.h"

#include <shellapi.h>
#include <shlobj.h>
#include <sys/stat.h>

#include <cwchar>
#include <cwctype>
#include <memory>
#include <io.h>

#include "diag/trace.h"
#include "launch/shell_texts.h"
#include "settings/location.h"
#include "settings/profile.h"
#include "settings/shared_trust.h"
#include "settings/user_store.h"
#include "util/file_search.h"
#include "util/path_parts.h"
#include "util/strings.h"
#include "util/system.h"
#include "win/handles.h"
#include "win/seams.h"
#include "win/window.h"

const KnownApp KnownAppTable[] = {
    {L"Word", L"WINWORD.EXE", 0},
    {L"Excel", L"EXCEL.EXE", 0},
    {L"PowerPoint", L"POWERPNT.EXE", 0},
    {L"Access", L"MSACCESS.EXE", 0},
    {L"Outlook", L"OUTLOOK.EXE", 0},
    {L"Paint", L"mspaint.exe", 0},
    {L"Image Viewer", L"KelpaView.exe", 0},
    {L"Renderer", L"KelpaRender.exe", 0},
    {L"Tool Settings", L"KelpaTool.exe", 0},
    {kMessageBoxApp, L"KelpaMsgBox.exe", 1},
    {L"", L"", 0},
};

namespace {

bool StatOf(const std::wstring& path, struct _stat64& status) {
  return !path.empty() && ::_wstat64(path.c_str(), &status) == 0;
}

std::wstring TrimWhite(const std::wstring& text) {
  const wchar_t* white = L" \t\r\n\f\v";
  size_t first = text.find_first_not_of(white);
  if (first == std::wstring::npos) return L"";
  size_t last = text.find_last_not_of(white);
  return text.substr(first, last - first + 1);
}

// A text without any folder part. Such a name is never looked for in the current folder: a
// program planted where the user happened to start from would otherwise run.
bool IsBareName(const std::wstring& text) { return text.find_first_of(L"\\/:") == std::wstring::npos; }

// A drive path or a network path: nothing is searched for it.
bool IsFullPath(const std::wstring& text) {
  if (text.rfind(L"\\\\", 0) == 0) return true;
  return text.size() >= 3 && std::iswalpha(text[0]) && text[1] == L':' && (text[2] == L'\\' || text[2] == L'/');
}

// Wrapped in double quotes so that the receiver reads it back as one argument: its own quotes
// are escaped, and backslashes before a quote (its own or the closing one) are doubled.
std::wstring QuoteArgument(const std::wstring& text) {
  std::wstring quoted = L"\"";
  size_t slashes = 0;
  for (wchar_t c : text) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    quoted.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    quoted += c;
    slashes = 0;
  }
  quoted.append(slashes * 2, L'\\');
  return quoted + L"\"";
}

// Only a shell that found the file but could not hand it over (no association, a broken one,
// a failed DDE conversation) is cured by starting the file directly. A refusal stands: the
// user's Cancel at a security prompt and a denied access must not be overridden by a start
// that asks nobody, and a file the shell could not find would only be searched for elsewhere.
bool DirectStartMayCure(INT_PTR code, DWORD error) {
  if (error == ERROR_CANCELLED || error == ERROR_ACCESS_DENIED) return false;
  switch (code) {
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
    case SE_ERR_NOASSOC: return true;
    default: return false;
  }
}

// The name part of a text, or the whole text when it has no separator.
std::wstring NameOrWhole(const std::wstring& text) {
  return text.find_first_of(L"\\/") == std::wstring::npos ? text : NamePart(text);
}

std::wstring LowerTail(const std::wstring& text, size_t count) {
  return ToLowerCase(text.size() >= count ? text.substr(text.size() - count) : text);
}

std::wstring FolderFrom(UINT (*get)(wchar_t*, UINT)) {
  wchar_t buffer[MAX_PATH]{};
  UINT n = get(buffer, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::wstring(buffer) : std::wstring();
}

// The shared profile "ORBA", made at first use and kept (tests forget it with the process state).
Env& OrbaProfile() {
  static std::unique_ptr<Env> profile;
  static seams::ProcessState reset([] { profile.reset(); });
  if (!profile) profile = std::make_unique<Env>(L"ORBA");
  return *profile;
}

// Whether the shared profile may choose the programs this user runs: in the registry it is the
// user's own; a file in the shared folder only when no user but the administrators can write it.
bool OrbaChoosesPrograms() { return SettingsInRegistry() || SharedFileTrusted(OrbaProfile().GetName()); }

constexpr wchar_t kOrba[] = L"ORBA";
constexpr wchar_t kAppSection[] = L"App";

}  // namespace

bool TargetExists(const std::wstring& path) {
  if (path.empty()) return false;
  if (path.rfind(L"\\\\", 0) == 0) return ::_waccess(path.c_str(), 0) == 0;
  struct _stat64 status{};
  return StatOf(path, status);
}

bool TargetUsable(const std::wstring& path) {
  struct _stat64 status{};
  if (!StatOf(path, status)) return false;
  return (status.st_mode & _S_IFDIR) != 0 || status.st_size > 0;
}

bool ShellExec::SetNoQuote(int flag) {
  no_quote_ = flag;
  return true;
}

bool ShellExec::SetNoResolve(int flag) {
  no_resolve_ = flag;
  return true;
}

bool ShellExec::SetOwner(HWND owner) {
  owner_ = owner;
  return true;
}

bool ShellExec::SetVerb(const std::wstring& verb) {
  verb_ = verb;
  return true;
}

bool ShellExec::SetProgram(const std::wstring& given) {
  // A bare name is resolved by the search alone, never against the current folder.
  auto exists = [](const std::wstring& t) { return !IsBareName(t) && TargetExists(t); };
  auto usable = [](const std::wstring& t) { return !IsBareName(t) && TargetUsable(t); };
  std::wstring text = given;
  if (!no_resolve_ && !exists(text)) {
    text = TrimWhite(text);
    if (!exists(text) && text.size() >= 2 && text.front() == L'"' && text.back() == L'"')
      text = text.substr(1, text.size() - 2);
    if (!usable(text)) {
      if (LowerTail(text, 4) == L".exe") {
        SearchProgram(text);
        text = found_;
      } else if (!IsBareName(text)) {
        text = FindNear(text);
      }
    }
  }
  if (usable(text)) {
    program_ = text;
    return true;
  }
  program_ = given;
  return false;
}

bool ShellExec::SetParameters(const std::wstring& text) {
  if (!program_) return SetProgram(text);
  if (no_quote_ || (!text.empty() && text.front() == L'"'))
    parameters_ = text;
  else
    parameters_ = QuoteArgument(text);
  return true;
}

bool ShellExec::SetDirectory(const std::wstring& folder) {
  directory_ = folder;
  return true;
}

bool ShellExec::SetShowCmd(int show) {
  show_ = show;
  return true;
}

bool ShellExec::Print() {
  bool printing = !GetProgram().empty() && GetParameters().empty();
  if (printing) SetVerb(L"print");
  Run();
  SetVerb(L"open");
  return printing;
}

std::wstring ShellExec::FailureMessage(INT_PTR code) const {
  std::wstring message;
  if (const wchar_t* text = ShellErrorText(code, ShellErrorTexts::kLauncher))
    message = text;
  else
    message = L"Error(" + GetProgram() + L"," + GetParameters() + L")\n";
  message += L"\nFile=\"" + GetProgram() + L"\"";
  message += L"\nParamaters=\"" + GetParameters() + L"\"";
  return message;
}

bool ShellExec::Run() {
  std::wstring file = GetProgram();
  if (file.size() >= 2 && file.front() == L'"' && file.back() == L'"') file = file.substr(1, file.size() - 2);
  // A name that was not resolved to a file never reaches the shell, which would look for it in
  // the current folder among others.
  if (IsBareName(file) || !TargetExists(file)) {
    last_result_ = SE_ERR_FNF;
    Report(FailureMessage(last_result_));
    return false;
  }
  DWORD error = 0;
  last_result_ =
      CallShellExecute(owner_, OrNull(verb_), OrNull(program_), OrNull(parameters_), OrNull(directory_), show_, error);
  if (last_result_ > 32) return true;
  std::wstring message = FailureMessage(last_result_);
  // The direct start takes exactly the named file, and only a program file: the shell's "no
  // association" for any other file stands (a program under another name would skip its checks).
  const std::wstring tail = LowerTail(file, 4);
  if (DirectStartMayCure(last_result_, error) && IsFullPath(file) && (tail == L".exe" || tail == L".com") &&
      CallCreateProcess(file, L"\"" + file + L"\" " + GetParameters(), OrNull(directory_)))
    return true;
  Report(message);
  return false;
}

bool ShellExec::SetProgramByName(const std::wstring& name) {
  display_name_ = name;
  return SetProgram(ProgramForName(name, KnownAppTable));
}

bool ShellExec::SetDirectoryFromProgram() {
  if (ToLowerCase(ExtensionPart(GetProgram())) != L"exe") return false;
  return SetDirectory(FolderPart(GetProgram()));
}

bool ShellExec::SearchProgram(const std::wstring& text) {
  if (LowerTail(text, 3) == L"exe" && LookupAppPath(text)) return true;
  const std::wstring name = NameOrWhole(text);
  std::wstring candidate;
  // Later folders win: the program's own folder before the Windows folder before the
  // system folder. The current folder is never searched (see IsBareName).
  for (const std::wstring& folder : {SystemFolder(), WindowsFolder(), ProgramFolder()}) {
    if (folder.empty()) continue;
    std::wstring path = folder + L"\\" + name;
    if (TargetExists(path)) candidate = path;
  }
  if (!TargetUsable(candidate)) candidate = ProgramFolder() + L"\\" + text;
  if (!TargetUsable(candidate) && SearchProgramFilesSetting() != 0)
    candidate = FindNear(ProgramFilesFolder() + L"\\" + text);
  found_ = candidate;
  return true;
}

bool ShellExec::LookupAppPath(const std::wstring& text) {
  const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + NameOrWhole(text);
  std::wstring candidate;
  HKEY opened = nullptr;
  if (::RegOpenKeyExW(AppPathsRoot(), key.c_str(), 0, KEY_QUERY_VALUE, &opened) == ERROR_SUCCESS) {
    win::RegKey holder(opened);
    DWORD type = 0, bytes = 0;
    if (::RegQueryValueExW(opened, nullptr, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS)
      MessageBoxLog(L"Error RegQueryValueEx NULL");
    std::wstring buffer(bytes * 2 + 1024, L'\0');
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (::RegQueryValueExW(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS)
      MessageBoxLog(L"Error RegQueryValueEx @");
    else
      candidate = buffer.c_str();
    if (!TargetUsable(candidate)) {
      std::wstring folder(bytes / sizeof(wchar_t) + 1, L'\0');
      DWORD limit = bytes;
      candidate.clear();
      if (bytes > 0 && ::RegQueryValueExW(opened, L"path", nullptr, &type, reinterpret_cast<BYTE*>(folder.data()), &limit) == ERROR_SUCCESS)
        candidate = folder.c_str();
      candidate += L"\\" + text;
    }
  }
  if (!candidate.empty() && TargetUsable(candidate)) {
    found_ = candidate;
    return true;
  }
  return false;
}

std::wstring ShellExec::ProgramForName(const std::wstring& name, const KnownApp* table) {
  std::wstring executable;
  for (const KnownApp* row = table; row && row->name[0]; ++row) {
    if (name == row->name) {
      executable = row->executable;
      no_quote_ = row->no_quote;
      break;
    }
  }
  return AppSetting(name, executable);
}

std::wstring ShellExec::SystemFolder() { return FolderFrom(::GetSystemDirectoryW); }
std::wstring ShellExec::WindowsFolder() { return FolderFrom(::GetWindowsDirectoryW); }

std::wstring ShellExec::ProgramFolder() {
  wchar_t path[MAX_PATH]{};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return FolderPart(path);
}

std::wstring ShellExec::ProgramFilesFolder() { return GetSpecialFolder(CSIDL_PROGRAM_FILES); }
HKEY ShellExec::AppPathsRoot() { return HKEY_LOCAL_MACHINE; }

std::wstring ShellExec::AppSetting(const std::wstring& key, const std::wstring& def) {
  if (!OrbaChoosesPrograms()) return UserStoreText(kOrba, kAppSection, key, def);
  return OrbaProfile().GetString(kAppSection, key.c_str(), def.c_str());
}

int ShellExec::SearchProgramFilesSetting() {
  if (!OrbaChoosesPrograms()) return static_cast<int>(UserStoreNumber(kOrba, kAppSection, L"_Search_Program_Files", 0));
  return OrbaProfile().GetInt(kAppSection, L"_Search_Program_Files", 0);
}

INT_PTR ShellExec::CallShellExecute(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                                    const wchar_t* directory, int show, DWORD& error) {
  // The extended call says why it failed: a user's Cancel is told apart from a missing file.
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC;  // the guard's copy ends right after the start
  info.hwnd = owner;
  info.lpVerb = verb;
  info.lpFile = file;
  info.lpParameters = parameters;
  info.lpDirectory = directory;
  info.nShow = show;
  if (::ShellExecuteExW(&info)) {
    error = 0;
    return 42;  // success: any value above 32
  }
  error = ::GetLastError();
  const auto code = reinterpret_cast<INT_PTR>(info.hInstApp);
  if (code <= 32) return code;
  return error == ERROR_NO_ASSOCIATION ? SE_ERR_NOASSOC : error <= 32 ? static_cast<INT_PTR>(error) : 0;
}

bool ShellExec::CallCreateProcess(const std::wstring& application, std::wstring commandLine, const wchar_t* directory) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                        directory, &startup, &process))
    return false;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return true;
}

int ShellExec::Report(const std::wstring& message) { return MessageBoxLog(message); }

bool ReportSwitchFailure(const std::wstring& message, ShellExec& exec) {
  exec.SetOwner(win::MainWindowHandle());
  const bool found = exec.SetProgramByName(kMessageBoxApp);
  exec.SetParameters(message);
  bool started = false;
  // Only a program file that exists is started: a folder or an unresolved name would open
  // something other than the message program, or nothing after a long search by the shell.
  const std::wstring program = exec.GetProgram();
  struct _stat64 status{};
  if (found && StatOf(program, status) && (status.st_mode & _S_IFDIR) == 0) started = exec.Run();
  if (!started) exec.Report(message);
  return started;
}

bool ReportSwitchFailure(const std::wstring& message) {
  ShellExec exec;
  return ReportSwitchFailure(message, exec);
}
