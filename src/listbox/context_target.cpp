/*
 * Decides, from values the caller reads off the list box, which entry a context-menu request
 * addresses, where a keyboard menu shows, whether extended verbs are asked and what a key message
 * means. Apart from PtInRect on the given rectangle, no window is touched.
 */
#include "listbox/context_target.h"

#include <algorithm>

int EntryAtPoint(LRESULT itemFromPoint, const RECT& itemRect, POINT point, int count) {
  // LB_ITEMFROMPOINT sets the high word for a point outside the client area, and the low word is
  // then no entry.
  if (HIWORD(itemFromPoint) != 0) return -1;  // outside the client area
  const int index = LOWORD(itemFromPoint);
  if (index < 0 || index >= count) return -1;
  return ::PtInRect(&itemRect, point) ? index : -1;
}

ContextTarget AddressedEntry(const ContextRequest& request) {
  if (request.count <= 0) return {};
  if (request.keyboard) {
    if (request.selected < 0 || request.selected >= request.count) return {};
    return {request.selected, false};
  }
  if (request.entryAtPoint < 0 || request.entryAtPoint >= request.count) return {};
  // A mouse request on an entry other than the selection selects it first: selected 2 and point on
  // 5 give {5, true}.
  return {request.entryAtPoint, request.entryAtPoint != request.selected};
}

POINT KeyboardMenuPoint(const RECT& cell, const RECT& client) {
  // The middle of the square picture cell at the left of the entry.
  const LONG height = std::max<LONG>(cell.bottom - cell.top, 0);
  // Example: cell left 10, top 40, bottom 72 gives height 32 and the point (26, 56).
  POINT point{cell.left + height / 2, cell.top + height / 2};
  if (client.right > client.left) point.x = std::clamp(point.x, client.left, client.right - 1);
  if (client.bottom > client.top) point.y = std::clamp(point.y, client.top, client.bottom - 1);
  return point;
}

bool AsksExtendedVerbs(bool shiftDown, bool keyboard, bool f10Down) { return shiftDown && !(keyboard && f10Down); }

ContextKey ContextMenuKey(UINT msg, WPARAM key, bool shiftDown) {
  if (key == VK_APPS) {
    if (msg == WM_KEYUP) return ContextKey::kOpen;
    if (msg == WM_KEYDOWN) return ContextKey::kSwallow;
  }
  if (key == VK_F10 && shiftDown) {
    if (msg == WM_SYSKEYDOWN || msg == WM_KEYDOWN) return ContextKey::kOpen;
    if (msg == WM_SYSKEYUP || msg == WM_KEYUP) return ContextKey::kSwallow;
  }
  return ContextKey::kNone;
}
