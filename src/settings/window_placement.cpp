#include "settings/window_placement.h"

#include <algorithm>
#include <cstdint>

#include "settings/location.h"
#include "settings/profile.h"
#include "settings/reg_access.h"
#include "util/system.h"
#include "win/window.h"

namespace {

using MonitorFromPointFn = HMONITOR(WINAPI*)(POINT, DWORD);
using GetMonitorInfoFn = BOOL(WINAPI*)(HMONITOR, MONITORINFO*);

int ClampToInt(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

bool GetMonitorWorkArea(POINT point, RECT* work) {
  RECT area{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  bool primary = true;
  if (::GetSystemMetrics(SM_CMONITORS) >= 2) {
    // Looked up at run time: systems without multi-monitor support lack them.
    if (HMODULE user = ::GetModuleHandleW(L"USER32")) {
      auto fromPoint = reinterpret_cast<MonitorFromPointFn>(reinterpret_cast<void*>(::GetProcAddress(user, "MonitorFromPoint")));
      auto info = reinterpret_cast<GetMonitorInfoFn>(reinterpret_cast<void*>(::GetProcAddress(user, "GetMonitorInfoW")));
      if (fromPoint && info) {
        MONITORINFO mi{};
        mi.cbSize = sizeof mi;
        if (info(fromPoint(point, MONITOR_DEFAULTTONEAREST), &mi)) {
          area = mi.rcWork;
          primary = (mi.dwFlags & MONITORINFOF_PRIMARY) != 0;
        }
      }
    }
  }
  if (work) *work = area;
  return primary;
}

POINT RectCentre(const RECT& rect) {
  return {static_cast<LONG>((int64_t{rect.left} + rect.right) / 2), static_cast<LONG>((int64_t{rect.top} + rect.bottom) / 2)};
}

bool IsPlaceableRect(const RECT& rect) { return rect.right > rect.left && rect.bottom > rect.top; }

RECT FitRectToWorkArea(const RECT& rect, RECT work, int monitors) {
  if (monitors >= 2) {
    ++work.left;
    ++work.top;
    --work.right;
    --work.bottom;
  }
  // 64-bit arithmetic: stored edges may lie anywhere in the 32-bit range.
  int64_t left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
  const int64_t w = std::min(right - left, int64_t{work.right} - work.left);
  const int64_t h = std::min(bottom - top, int64_t{work.bottom} - work.top);
  if (left < work.left) {
    left = work.left;
    right = left + w;
  }
  if (top < work.top) {
    top = work.top;
    bottom = top + h;
  }
  if (right > work.right) {
    right = work.right;
    left = right - w;
  }
  if (bottom > work.bottom) {
    bottom = work.bottom;
    top = bottom - h;
  }
  return {ClampToInt(left), ClampToInt(top), ClampToInt(right), ClampToInt(bottom)};
}

RECT ScaleRectForDpi(const RECT& rect, int stored_dpi, int current_dpi) {
  constexpr int kLowestDpi = 48, kHighestDpi = 960;
  if (stored_dpi < kLowestDpi || stored_dpi > kHighestDpi || current_dpi <= 0 || stored_dpi == current_dpi ||
      !IsPlaceableRect(rect))
    return rect;
  // MulDiv's rounding in 64 bits: a stored size may exceed the 32-bit range. A window keeps
  // at least a pixel each way.
  const auto scale = [&](int64_t size) {
    return std::max<int64_t>(1, (size * current_dpi + stored_dpi / 2) / stored_dpi);
  };
  const int64_t right = rect.left + scale(int64_t{rect.right} - rect.left);
  const int64_t bottom = rect.top + scale(int64_t{rect.bottom} - rect.top);
  return {rect.left, rect.top, ClampToInt(right), ClampToInt(bottom)};
}

// ---- Profile: the placement operations ----

namespace {

const wchar_t kPositionSection[] = L"Position";
const wchar_t kDialogSection[] = L"Position\\Dialog_2002_08";
const wchar_t kFrameSection[] = L"Position\\MainFrame";

bool IsAllZero(const RECT& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

HWND HandleOf(const win::Window* wnd) { return wnd ? wnd->Hwnd() : nullptr; }

// A stored rectangle at the window's resolution today; a missing "DPI" counts as today's.
RECT AtWindowDpi(Profile& profile, HWND wnd, const RECT& stored) {
  const int current = GetWindowDpi(wnd);
  return ScaleRectForDpi(stored, profile.GetInt(kPositionSection, L"DPI", current), current);
}

}  // namespace

std::wstring PlacementKey(const win::Window& wnd, const std::wstring& name) {
  return L"Position_" + name + L"_" + wnd.RuntimeClassName();
}

std::vector<std::wstring> CollectKeyTree(const std::wstring& path) {
  std::vector<std::wstring> list;
  RegAccess reg;
  std::vector<std::wstring> names;
  if (reg.EnumKeys(CurrentUserRoot(), path, names))
    for (const auto& name : names) list.push_back(path + L"\\" + name);
  // Breadth first, and never more than a hundred keys expanded however deep the tree is.
  for (size_t i = 0; i < list.size() && i < 100; ++i) {
    names.clear();
    if (!reg.EnumKeys(CurrentUserRoot(), list[i], names)) continue;
    const std::wstring parent = list[i];
    for (const auto& name : names) list.push_back(parent + L"\\" + name);
  }
  return list;
}

void CheckDpiChange(HWND wnd) {
  Profile profile(L"");
  const int current = GetWindowDpi(wnd);
  const int stored = profile.GetInt(kPositionSection, L"DPI", current);
  // Only settings kept in the registry leave keys behind to clear; without a registry key
  // of the application's the paths below would name other programs' keys.
  if (stored == current || !SettingsInRegistry()) return;
  const win::App* app = win::App::Get();
  const std::wstring profileName = app ? app->ProfileName() : std::wstring();
  RegAccess reg;
  for (const wchar_t* section : {L"Position", L"Bar", L"WindowLayout"}) {
    for (const auto& key : CollectKeyTree(MakeProfileKeyPath(profileName, section)))
      reg.SetString(CurrentUserRoot(), key, nullptr, nullptr);  // refused while it has sub-keys
  }
}

bool Profile::SaveWindowRect(const win::Window* wnd, const std::wstring& name, const RECT* rect) {
  HWND hwnd = HandleOf(wnd);
  if (!hwnd) return false;
  const std::wstring key = PlacementKey(*wnd, name);
  RECT r{};
  if (rect) {
    r = *rect;
  } else {
    // A minimised window's rectangle says nothing about where the user had it.
    if (::IsIconic(hwnd) || !::GetWindowRect(hwnd, &r)) return false;
  }
  // The DPI goes only with the rectangle it measures: alone it would rescale an older one.
  WriteInt(kPositionSection, L"DPI", GetWindowDpi(hwnd));
  return WriteRect(kDialogSection, key.c_str(), r);
}

bool Profile::RestoreWindowRect(const win::Window* wnd, const std::wstring& name) {
  HWND hwnd = HandleOf(wnd);
  CheckDpiChange(hwnd);
  if (!hwnd) return true;
  const std::wstring key = PlacementKey(*wnd, name);
  const RECT stored = GetRect(kDialogSection, key.c_str(), RECT{0, 0, 0, 0});
  // Nothing stored yet, or edges that make no window: the dialog stays where its template
  // puts it, and the next save writes a sound rectangle.
  if (IsAllZero(stored) || !IsPlaceableRect(stored)) return true;
  // Saved at another display scale: the same size on screen, not the same pixels.
  const RECT scaled = AtWindowDpi(*this, hwnd, stored);
  RECT work{};
  GetMonitorWorkArea(RectCentre(scaled), &work);
  const RECT r = FitRectToWorkArea(scaled, work, ::GetSystemMetrics(SM_CMONITORS));
  ::MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  return true;
}

bool Profile::SaveFramePlacement(const win::Window* wnd, const RECT* rect) {
  HWND hwnd = HandleOf(wnd);
  RECT r{};
  if (rect) {
    r = *rect;
  } else {
    if (!hwnd) return false;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!::GetWindowPlacement(hwnd, &placement)) return false;
    const bool iconic = placement.showCmd == SW_SHOWMINIMIZED;
    StoreIntRaw(kFrameSection, L"Iconic", iconic ? 1 : 0);
    StoreIntRaw(kFrameSection, L"Maximized", placement.showCmd != SW_SHOWNORMAL && !iconic ? 1 : 0);
    if (iconic) return false;
    r = placement.rcNormalPosition;
  }
  WriteInt(kPositionSection, L"DPI", GetWindowDpi(hwnd));
  WriteRect(kFrameSection, L"Position200208", r);
  return true;
}

bool Profile::RestoreFramePlacement(const win::Window* wnd) {
  HWND hwnd = HandleOf(wnd);
  CheckDpiChange(hwnd);
  if (!hwnd) return true;
  const bool iconic = ReadIntRaw(kFrameSection, L"Iconic", 0) != 0;
  const bool maximised = ReadIntRaw(kFrameSection, L"Maximized", 0) != 0;
  RECT r = AtWindowDpi(*this, hwnd, GetRect(kFrameSection, L"Position200208", RECT{0, 0, 0, 0}));
  RECT work{};
  const bool primary = GetMonitorWorkArea(RectCentre(r), &work);
  if (primary) {
    ::OffsetRect(&work, -work.left, -work.top);
    // The far edges are tested first there; with the size cut to the work area first, the
    // order makes no difference.
    r = IsAllZero(r) || !IsPlaceableRect(r) ? work : FitRectToWorkArea(r, work, 1);
  } else if (IsPlaceableRect(r)) {
    r = FitRectToWorkArea(r, work, 1);
  } else {
    r = work;
  }
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (iconic) {
    placement.showCmd = SW_RESTORE;
    placement.flags = maximised ? WPF_RESTORETOMAXIMIZED : 0;
  } else if (maximised) {
    placement.showCmd = SW_SHOWMAXIMIZED;
    placement.flags = WPF_RESTORETOMAXIMIZED;
  } else {
    placement.showCmd = SW_SHOWNORMAL;
  }
  placement.ptMinPosition = {0, 0};
  placement.ptMaxPosition = {-::GetSystemMetrics(SM_CXBORDER), -::GetSystemMetrics(SM_CYBORDER)};
  placement.rcNormalPosition = r;
  ::SetWindowPlacement(hwnd, &placement);
  return true;
}

bool Profile::StoreWindowRect(const std::wstring& name, const RECT& rect) {
  return WriteRect(kDialogSection, name.c_str(), rect);
}
