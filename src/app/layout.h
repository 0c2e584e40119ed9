// Keeping child controls fitted to a resizable parent.
#pragma once

#include <windows.h>

constexpr UINT ANCHOR_BOTTOM = 0x1;
constexpr UINT ANCHOR_RIGHT = 0x10;
constexpr UINT ANCHOR_TOP = 0x100;
constexpr UINT ANCHOR_LEFT = 0x1000;

// Moves child so that its anchored edges sit at the parent's client edges (less the
// margins); other edges stay. Returns the new rectangle, all zeros when nothing moved.
RECT AnchorControl(HWND parent, HWND child, UINT anchors, const RECT& margins);
// The margins for a child: its resolution times zero, so anchored edges touch the client edges.
[[nodiscard]] RECT AnchorMargins(HWND child);
