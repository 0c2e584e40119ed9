// Keeping a window where it was: the rectangle fitted into the work area of the monitor it
// belongs to. The profile operations that store and restore it are members of Profile.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace win {
class Window;
}

// The work area of the monitor nearest to the point (the primary one's when the monitor
// functions are missing or there is one monitor) into `work` when given; true for the
// primary monitor.
bool GetMonitorWorkArea(POINT point, RECT* work);

// The centre of a rectangle, computed without overflow for any edges.
[[nodiscard]] POINT RectCentre(const RECT& rect);

// A stored rectangle that can be placed at all: edges in order and a size above zero.
[[nodiscard]] bool IsPlaceableRect(const RECT& rect);

// The rectangle moved inside the work area at its size, or cut to the work area where it is
// larger. With two or more monitors the work area loses a pixel on each side, so that a
// window never straddles the edge to the next monitor.
[[nodiscard]] RECT FitRectToWorkArea(const RECT& rect, RECT work, int monitors);

// The rectangle a window saved at stored_dpi needs at current_dpi: its size scaled by
// current ÷ stored (rounded to the nearest pixel) around its top-left corner. A stored
// resolution below 48 or above 960 (missing ones arrive as the current) cannot be trusted and
// leaves the rectangle as it is, as does one that makes no window.
[[nodiscard]] RECT ScaleRectForDpi(const RECT& rect, int stored_dpi, int current_dpi);

// "Position_" + name + "_" + the window's kind.
[[nodiscard]] std::wstring PlacementKey(const win::Window& wnd, const std::wstring& name);

// The sub-keys below path under the current user's root, breadth first, path + "\" + name
// each; no more than a hundred keys are expanded.
[[nodiscard]] std::vector<std::wstring> CollectKeyTree(const std::wstring& path);

// When the stored DPI differs from the window's, the application profile's placement keys
// under the current user are deleted (a key with sub-keys stays). The stored DPI is left for
// the next save.
void CheckDpiChange(HWND wnd);
