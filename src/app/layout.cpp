/*
 * Fits a child control to its parent's client area. AnchorControl takes the child's current
 * rectangle in the parent's client coordinates, moves each anchored edge to the client edge less
 * its margin, and then moves the child there.
 */
#include "app/layout.h"

#include "util/system.h"

RECT AnchorControl(HWND parent, HWND child, UINT anchors, const RECT& margins) {
  RECT result{0, 0, 0, 0};
  if (!parent || !child || !::IsWindow(parent) || !::IsWindow(child)) return result;
  RECT window{};
  if (!::GetWindowRect(child, &window)) return result;
  RECT client{};
  ::GetClientRect(parent, &client);
  POINT topLeft{window.left, window.top};
  if (!::ScreenToClient(parent, &topLeft)) return result;
  // Example: a child at client (10,20), 80 by 30, with ANCHOR_RIGHT, a client width of 400 and a
  // margin of 0 ends up at {10,20,400,50}.
  result = {topLeft.x, topLeft.y, topLeft.x + (window.right - window.left), topLeft.y + (window.bottom - window.top)};
  if (anchors & ANCHOR_TOP) result.top = client.top + margins.top;
  if (anchors & ANCHOR_LEFT) result.left = client.left + margins.left;
  if (anchors & ANCHOR_BOTTOM) result.bottom = client.bottom - margins.bottom;
  if (anchors & ANCHOR_RIGHT) result.right = client.right - margins.right;
  if (::IsWindow(child))
    ::MoveWindow(child, result.left, result.top, result.right - result.left, result.bottom - result.top, TRUE);
  return result;
}

RECT AnchorMargins(HWND child) {
  auto m = static_cast<LONG>(GetWindowDpi(child) * 0.0);
  return {m, m, m, m};
}
