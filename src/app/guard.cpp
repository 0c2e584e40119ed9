/*
 * Keeps one running copy per program file. EnumWin takes a snapshot of the top-level windows with
 * EnumWindows into three parallel vectors (handles, class names, titles) and searches it for text.
 * Prevent2S creates a mutex named after this program's path when it is constructed and keeps the
 * creation status. CheckAndSwitch uses that status to decide whether this copy should end. It then
 * looks for the running copy's visible window by key, restores it if minimised and brings it to
 * the front, and reports when it cannot.
 */
#include "app/guard.h"

#include "launch/shell_exec.h"

// ---- EnumWin ----

bool EnumWin::SetVisibleOnly(int flag) {
  visible_only_ = flag;
  return true;
}

size_t EnumWin::GetCount() {
  // Enumerates only while the snapshot is empty, so a desktop with no kept windows is enumerated
  // again on every call.
  if (classes_.empty()) Enumerate();
  return classes_.size();
}

HWND EnumWin::HandleAt(size_t index) const { return index < handles_.size() ? handles_[index] : nullptr; }
std::wstring EnumWin::ClassNameAt(size_t index) const { return index < classes_.size() ? classes_[index] : L""; }
std::wstring EnumWin::TitleAt(size_t index) const { return index < titles_.size() ? titles_[index] : L""; }

bool EnumWin::FindFrom(const std::wstring& text, size_t* found, size_t start) {
  const size_t count = GetCount();
  for (size_t i = start; i < count; ++i) {
    // Case-sensitive substring match on either field; an empty text matches the first entry.
    if (TitleAt(i).find(text) != std::wstring::npos || ClassNameAt(i).find(text) != std::wstring::npos) {
      if (found) *found = i;
      return true;
    }
  }
  // On a miss, found is set to count, one past the last entry.
  if (found) *found = count;
  return false;
}

size_t EnumWin::CountMatches(const std::wstring& text) {
  if (GetCount() == 0) return 0;
  size_t hits = 0, start = 0, at = 0;
  // Each search restarts one past the last hit: hits at 2 and 5 give starts 0, 3 and 6, and hits
  // ends as 2.
  while (start < GetCount() && FindFrom(text, &at, start)) {
    ++hits;
    start = at + 1;
  }
  return hits;
}

bool EnumWin::Enumerate() {
  handles_.clear();
  classes_.clear();
  titles_.clear();
  ::EnumWindows(
      [](HWND wnd, LPARAM self) -> BOOL {
        reinterpret_cast<EnumWin*>(self)->AddWindow(wnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(this));
  return true;
}

bool EnumWin::AddWindow(HWND wnd) {
  // Hidden windows are skipped, so indexes count only the windows that were kept.
  if (visible_only_ && !::IsWindowVisible(wnd)) return true;
  wchar_t buffer[1000];
  handles_.push_back(wnd);
  // Cleared so that a failed call stores an empty string instead of the previous window's text.
  buffer[0] = 0;
  ::GetClassNameW(wnd, buffer, 1000);
  classes_.emplace_back(buffer);
  buffer[0] = 0;
  ::GetWindowTextW(wnd, buffer, 1000);
  titles_.emplace_back(buffer);
  return true;
}

// ---- Prevent2S ----

std::wstring MutexNameFor(const std::wstring& programPath) {
  std::wstring name = programPath;
  // A backslash in a kernel object name is read as a namespace separator, so C:\Apps\k.exe becomes
  // C:_Apps_k.exe.
  for (auto& c : name)
    if (c == L'\\') c = L'_';
  return name;
}

std::wstring SwitchFailureMessage(const std::wstring& key) {
  return std::wstring(L"このプログラムは複数起動することができません\n") + L"起動されているものに切り替えようと試みましたが\n" +
         L"切替えることができませんでした  " + key;
}

Prevent2S::Prevent2S() {
  wchar_t path[MAX_PATH]{};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, MutexNameFor(path).c_str());
  // Read right after creation: ERROR_ALREADY_EXISTS means another process created the mutex first,
  // though the handle is still valid.
  status_ = ::GetLastError();
  mutex_.reset(mutex);
}

Prevent2S::~Prevent2S() = default;

// A failed creation also counts as another copy running.
bool Prevent2S::IsAnotherRunning() const { return !mutex_ || status_ == ERROR_ALREADY_EXISTS; }

bool Prevent2S::SetWindowKey(const std::wstring& key) {
  if (key.empty()) return false;
  key_ = key;
  return true;
}

bool Prevent2S::SwitchToRunning(const std::wstring& key) {
  // An empty key leaves key_ unchanged, so an empty argument reuses the stored key.
  SetWindowKey(key);
  if (key_.empty()) return false;
  EnumWin windows;
  windows.SetVisibleOnly(1);
  size_t at = 0;
  if (!windows.FindFrom(key_, &at, 0)) return false;
  std::wstring cls = windows.ClassNameAt(at), title = windows.TitleAt(at);
  // Finds the first window with exactly this class and title.
  HWND wnd = ::FindWindowW(cls.c_str(), title.c_str());
  if (!wnd) return false;
  if (::IsIconic(wnd)) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    ::GetWindowPlacement(wnd, &placement);
    placement.showCmd = SW_RESTORE;
    // Some systems refuse to place another process's window; restoring it still works.
    if (!::SetWindowPlacement(wnd, &placement)) ::ShowWindow(wnd, SW_RESTORE);
  }
  ::SetForegroundWindow(wnd);
  return true;
}

bool Prevent2S::CheckAndSwitch(const std::wstring& key) {
  SetWindowKey(key);
  if (!IsAnotherRunning()) return false;
  if (key_.empty()) return true;
  // The empty argument searches with the key that SetWindowKey stored above.
  if (SwitchToRunning(L"")) return true;
  if (SwitchToRunning(L"")) return true;
  ReportFailure(SwitchFailureMessage(key_));
  // Still true after a failed switch, because another copy runs and this one is to end.
  return true;
}

void Prevent2S::ReportFailure(const std::wstring& message) { ReportSwitchFailure(message); }
