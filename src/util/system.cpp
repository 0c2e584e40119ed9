/*
 * Answers where the shell keeps its folders, the current folder, a window's DPI and per-DPI system
 * metrics. Two process-wide overrides live in function-local statics: a folder GetSpecialFolder
 * returns for the common documents folder, and a key CurrentUserRoot returns in place of
 * HKEY_CURRENT_USER; each setter returns the value it replaces.
 */
#include "util/system.h"

#include <shlobj.h>

#include "win/handles.h"

namespace {

std::wstring& CommonDocumentsOverride() {
  static std::wstring folder;
  return folder;
}

HKEY& UserRoot() {
  static HKEY root = nullptr;
  return root;
}

}  // namespace

std::wstring SetCommonDocumentsOverride(std::wstring folder) {
  std::wstring old = std::move(CommonDocumentsOverride());
  CommonDocumentsOverride() = std::move(folder);
  return old;
}

HKEY CurrentUserRoot() { return UserRoot() ? UserRoot() : HKEY_CURRENT_USER; }

HKEY SetCurrentUserRoot(HKEY root) {
  HKEY old = UserRoot();
  UserRoot() = root;
  return old;
}

std::wstring GetSpecialFolder(int csidl) {
  // Flag bits such as CSIDL_FLAG_CREATE are masked off, so a flagged request still meets the
  // override.
  if ((csidl & ~CSIDL_FLAG_MASK) == CSIDL_COMMON_DOCUMENTS && !CommonDocumentsOverride().empty())
    return CommonDocumentsOverride();
  wchar_t buf[530]{};
  ::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf);
  return buf;  // up to the first zero: a failed call leaves it empty
}

std::wstring GetCurrentDir() {
  wchar_t buf[MAX_PATH]{};
  DWORD n = ::GetCurrentDirectoryW(MAX_PATH, buf);
  return n > 0 && n < MAX_PATH ? std::wstring(buf, n) : std::wstring();
}

int GetWindowDpi(HWND wnd) {
  if (!wnd || !::IsWindow(wnd)) wnd = ::GetDesktopWindow();
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  // Looked up once at run time; where user32 lacks it, or it answers 0, the device context's
  // figure is used.
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow) {
    if (UINT dpi = getDpiForWindow(wnd)) return static_cast<int>(dpi);
  }
  win::WindowDc dc(wnd);
  return dc ? ::GetDeviceCaps(dc.get(), LOGPIXELSX) : 96;
}

int GetSystemMetricAtDpi(int index, int dpi) {
  using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
  static const auto forDpi = reinterpret_cast<GetSystemMetricsForDpiFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
  // A dpi of 0 or below falls back to the system's own metric.
  if (forDpi && dpi > 0) return forDpi(index, static_cast<UINT>(dpi));
  return ::GetSystemMetrics(index);
}
