/*
 * Helpers that start Kelpa.exe as a separate process and watch it from outside for end-to-end
 * tests. KelpaProcess::Start ties the child's standard input and output to NUL and its standard
 * error to a temp file unique to each start, and records the start time. Tests then find its
 * visible window by caption, wait for exit or idle, or wait for its descendants to end. The free
 * functions read window text, list items and focus, and post keys across processes.
 * ToolIniSetAside removes the shared Tool.ini and the user's tool key for its lifetime and puts
 * both back when destroyed. WaitFor is the polling loop the other waits build on.
 */
#include "kelpa_process.h"

#include <shlobj.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <set>
#include <string>

#include "file_bytes.h"
#include "util/file_system.h"

namespace e2e {

// Returns an empty string when the KELPA_EXE environment variable is unset.
std::wstring KelpaExePath() {
  const wchar_t* p = _wgetenv(L"KELPA_EXE");
  return p ? p : L"";
}

std::wstring ToolIni() {
  wchar_t docs[MAX_PATH]{};
  ::SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, docs);
  return std::wstring(docs) + L"\\Temp\\Fennic\\_setting\\Tool.ini";
}

// had_ is kept apart from bytes_ because ReadBytes gives a marker text, not an empty string, for a
// missing file (see ReadRecorderMarker).
ToolIniSetAside::ToolIniSetAside()
    : path_(ToolIni()),
      had_(::GetFileAttributesW(path_.c_str()) != INVALID_FILE_ATTRIBUTES),
      bytes_(testing_support::ReadBytes(path_)) {
  ::DeleteFileW(path_.c_str());
  HKEY key = nullptr;
  // hadKey_ decides whether the destructor recreates the key at all.
  hadKey_ = ::RegOpenKeyExW(HKEY_CURRENT_USER, kUserToolKey, 0, KEY_READ, &key) == ERROR_SUCCESS;
  if (hadKey_) {
    for (DWORD i = 0;; ++i) {
      wchar_t name[256];
      // This first call passes no data buffer and asks only for the size of the value's data; a
      // name of 256 or more characters fails it and ends the loop.
      DWORD nameSize = 256, type = 0, size = 0;
      if (::RegEnumValueW(key, i, name, &nameSize, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
      Value value{name, type, std::vector<BYTE>(size)};
      // The first call set nameSize to the name's length without its terminator, so the second
      // call would fail unless it is reset.
      nameSize = 256;
      ::RegEnumValueW(key, i, name, &nameSize, nullptr, &type, value.data.data(), &size);
      values_.push_back(std::move(value));
    }
    ::RegCloseKey(key);
  }
  ::RegDeleteTreeW(HKEY_CURRENT_USER, kUserToolKey);
}

// The whole key is deleted first, so values a test added are gone; saved values are written back
// only if the key existed before.
ToolIniSetAside::~ToolIniSetAside() {
  ::DeleteFileW(path_.c_str());
  if (had_) testing_support::WriteBytes(path_, bytes_);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, kUserToolKey);
  if (!hadKey_) return;
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, kUserToolKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  for (const Value& value : values_)
    ::RegSetValueExW(key, value.name.c_str(), 0, value.type, value.data.data(), static_cast<DWORD>(value.data.size()));
  ::RegCloseKey(key);
}

void SetUserToolText(const wchar_t* name, const wchar_t* text) {
  // A null text removes the value instead of writing it.
  if (!text) {
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kUserToolKey, name);
    return;
  }
  ::RegSetKeyValueW(HKEY_CURRENT_USER, kUserToolKey, name, REG_SZ, text,
                    static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t)));
}

void SetUserToolNumber(const wchar_t* name, DWORD value) {
  ::RegSetKeyValueW(HKEY_CURRENT_USER, kUserToolKey, name, REG_DWORD, &value, sizeof value);
}

DWORD UserToolNumber(const wchar_t* name, DWORD def) {
  DWORD value = 0, size = sizeof value;
  // Restricted to REG_DWORD, so a value of any other type also gives def.
  if (::RegGetValueW(HKEY_CURRENT_USER, kUserToolKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
    return def;
  return value;
}

std::wstring RecorderPath() {
  wchar_t self[MAX_PATH]{};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::wstring path = self;
  // Example: a test exe at C:\t\e2e.exe gives C:\t\e2e_recorder.exe.
  return path.substr(0, path.rfind(L'\\')) + L"\\e2e_recorder.exe";
}

std::wstring RecorderMarker() {
  wchar_t temp[MAX_PATH]{};
  ::GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"kelpa-e2e-recorder.txt";
}

std::wstring ReadRecorderMarker() {
  // Missing, or still held by the recorder while it writes.
  const std::string bytes = testing_support::ReadBytes(RecorderMarker());
  if (bytes == "<missing>") return L"";
  // Read as UTF-16 as it stands; an odd trailing byte is dropped by the division.
  return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

bool WaitFor(const std::function<bool()>& done, DWORD timeout_ms) {
  const DWORD start = ::GetTickCount();
  // done is checked before any sleep, so a condition already true returns at once; the unsigned
  // tick subtraction stays right across a tick-count wrap.
  while (!done()) {
    if (::GetTickCount() - start > timeout_ms) return false;
    ::Sleep(50);
  }
  return true;
}

KelpaProcess::~KelpaProcess() {
  // A copy still running when the object goes is killed with exit code 99, then given up to 5
  // seconds to end.
  if (Running()) {
    ::TerminateProcess(process_.get(), 99);
    ::WaitForSingleObject(process_.get(), 5000);
  }
  if (!errors_.empty()) ::DeleteFileW(errors_.c_str());
}

bool KelpaProcess::Start(const std::wstring& exe, const std::wstring& folder, const std::wstring& arguments) {
  // Each start's error file gets its own name. Example: the second start in process 1234 writes
  // kelpa-e2e-stderr-1234-2.txt.
  static int started = 0;
  wchar_t temp[MAX_PATH]{};
  ::GetTempPathW(MAX_PATH, temp);
  errors_ = std::wstring(temp) + L"kelpa-e2e-stderr-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
            std::to_wstring(++started) + L".txt";
  // The handles are inheritable and CreateProcessW is told to inherit, so the child gets them; the
  // FileHandle objects close this process's copies when Start returns.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  win::FileHandle errors(::CreateFileW(errors_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                       CREATE_ALWAYS, 0, nullptr));
  win::FileHandle nul(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                    OPEN_EXISTING, 0, nullptr));
  if (!errors || !nul) return false;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nul.get();
  si.hStdOutput = nul.get();
  si.hStdError = errors.get();
  PROCESS_INFORMATION pi{};
  // The exe is quoted so a path with spaces stays one argument; CreateProcessW needs a writable
  // command buffer, hence cmd.data().
  std::wstring cmd = L"\"" + exe + L"\"";
  if (!arguments.empty()) cmd += L" " + arguments;
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  // Taken before the process is made, so every child the program starts has a creation time at or
  // after it; WaitForItsChildrenToEnd depends on this.
  started_ = FileTimeValue(now);
  if (!::CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &si, &pi))
    return false;
  process_.reset(pi.hProcess);
  thread_.reset(pi.hThread);
  id_ = pi.dwProcessId;
  return true;
}

// Every top-level window of the process, visible or not, in EnumWindows order.
std::vector<HWND> KelpaProcess::TopLevelWindows() const {
  struct Ctx {
    DWORD pid;
    std::vector<HWND> found;
  } ctx{id_, {}};
  ::EnumWindows(
      [](HWND wnd, LPARAM lp) -> BOOL {
        auto* c = reinterpret_cast<Ctx*>(lp);
        DWORD pid = 0;
        ::GetWindowThreadProcessId(wnd, &pid);
        if (pid == c->pid) c->found.push_back(wnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&ctx));
  return ctx.found;
}

// The do-while scans once even with a zero timeout; it stops early when the process has ended, and
// the window found is also kept in window_.
HWND KelpaProcess::WaitForWindow(const std::wstring& caption, DWORD timeout_ms) {
  DWORD start = ::GetTickCount();
  do {
    for (HWND wnd : TopLevelWindows()) {
      if (::IsWindowVisible(wnd) && TextOf(wnd) == caption) {
        ::WaitForInputIdle(process_.get(), 5000);
        return window_ = wnd;
      }
    }
    if (!Running()) return nullptr;
    ::Sleep(50);
  } while (::GetTickCount() - start < timeout_ms);
  return nullptr;
}

bool KelpaProcess::WaitForExit(DWORD timeout_ms) {
  // False when nothing was started or the wait runs out.
  return process_ && ::WaitForSingleObject(process_.get(), timeout_ms) == WAIT_OBJECT_0;
}

bool KelpaProcess::WaitForIdle(DWORD timeout_ms) {
  return process_ && ::WaitForInputIdle(process_.get(), timeout_ms) == 0;
}

bool KelpaProcess::Running() const {
  return process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

DWORD KelpaProcess::ExitCode() const {
  // STILL_ACTIVE both when nothing was started and when the process is still running.
  DWORD code = STILL_ACTIVE;
  if (process_) ::GetExitCodeProcess(process_.get(), &code);
  return code;
}

std::string KelpaProcess::StandardError() const {
  std::string bytes;
  win::FileHandle file(::CreateFileW(errors_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
  // A marker rather than an empty string, so a missing file is told apart from an empty standard
  // error.
  if (!file) return "<no standard error file>";
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  return bytes;
}

std::wstring TextOf(HWND wnd) {
  // The text is cut to 1023 characters; SMTO_ABORTIFHUNG keeps a hung window from stalling the
  // test, and a failed call leaves it empty.
  wchar_t buf[1024]{};
  // WM_GETTEXT works across processes (the system marshals the buffer).
  ::SendMessageTimeoutW(wnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 5000, nullptr);
  return buf;
}

std::wstring ClassOf(HWND wnd) {
  wchar_t buf[256]{};
  ::GetClassNameW(wnd, buf, 256);
  return buf;
}

std::vector<std::wstring> ListItems(HWND list) {
  std::vector<std::wstring> items;
  auto count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    auto len = ::SendMessageW(list, LB_GETTEXTLEN, i, 0);
    // LB_ERR (-1) ends the read; the buffer holds one more character for the terminator and is
    // then cut to the count LB_GETTEXT returned.
    if (len < 0) break;
    std::wstring text(static_cast<size_t>(len) + 1, L'\0');
    auto got = ::SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    items.push_back(text);
  }
  return items;
}

HWND FocusOf(HWND top) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  // Focus belongs to a GUI thread, so the thread that owns top is asked.
  DWORD thread = ::GetWindowThreadProcessId(top, nullptr);
  if (!::GetGUIThreadInfo(thread, &info)) return nullptr;
  return info.hwndFocus;
}

void PressKey(HWND top, UINT vk) {
  HWND target = FocusOf(top);
  if (!target) target = top;
  // lParam carries a repeat count of 1 and the scan code in bits 16 to 23; the key-up also sets
  // bit 30 (key was down) and bit 31 (being released).
  UINT scan = ::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
  ::PostMessageW(target, WM_KEYDOWN, vk, 1 | (scan << 16));
  ::PostMessageW(target, WM_KEYUP, vk, 1 | (scan << 16) | (1u << 30) | (1u << 31));
}

}  // namespace e2e

namespace e2e {

namespace {

// When the process was made, or 0 when that cannot be asked.
ULONGLONG CreationTime(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  // 0 also when the handle is null, as when OpenProcess failed.
  if (!process || !::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return FileTimeValue(created);
}

}  // namespace

bool KelpaProcess::WaitForItsChildrenToEnd(DWORD timeout_ms) const {
  const DWORD root = id_;
  const ULONGLONG rootMade = started_;
  std::wstring running;  // the descendants seen last, named when the wait runs out
  auto descendantRunning = [root, rootMade, &running] {
    win::FileHandle snap(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    // A failed snapshot counts as still running, so the wait goes on.
    if (!snap) return true;
    std::vector<PROCESSENTRY32W> all;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snap.get(), &entry); more; more = ::Process32NextW(snap.get(), &entry))
      all.push_back(entry);
    // A process whose parent number is the program's but which was made before the program is
    // the child of an earlier process that had the same number (the system reuses them: a
    // helper that Wine started with the prefix can look like the program's child).
    auto madeLater = [rootMade](DWORD pid) {
      win::Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
      const ULONGLONG made = CreationTime(process.get());
      return made == 0 || made >= rootMade;  // one not to be asked counts, as before
    };
    // Grown until stable: children, their children, and so on.
    std::set<DWORD> family{root};
    // Repeated until a pass adds nothing. Example: root 10, child 20, grandchild 30 listed before
    // 20; the first pass adds 20, the second 30, the third adds none.
    for (size_t before = 0; before != family.size();) {
      before = family.size();
      for (const auto& p : all)
        if (p.th32ProcessID != root && !family.count(p.th32ProcessID) && family.count(p.th32ParentProcessID) &&
            madeLater(p.th32ProcessID))
          family.insert(p.th32ProcessID);
    }
    running.clear();
    for (const auto& p : all)
      if (p.th32ProcessID != root && family.count(p.th32ProcessID))
        running += std::wstring(p.szExeFile) + L" (" + std::to_wstring(p.th32ProcessID) + L", made by " +
                   std::to_wstring(p.th32ParentProcessID) + L") ";
    // family always holds the root, so a size above 1 means a descendant is alive.
    return family.size() > 1;
  };
  if (WaitFor([&] { return !descendantRunning(); }, timeout_ms)) return true;
  // On timeout, the descendants seen in the last check are named on standard error.
  std::fwprintf(stderr, L"still running, started by process %lu: %ls\n", root, running.c_str());
  return false;
}

}  // namespace e2e
