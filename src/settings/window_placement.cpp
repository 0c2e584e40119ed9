#include "settings/window_placement.h"

#include <algorithm>
#include <cstdint>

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
