// Which entry of a list a context-menu request addresses and where the menu shows: decided
// without a window from what the list box answers.
#pragma once

#include <windows.h>

// The entry under a point in the list's client area: the list box's LB_ITEMFROMPOINT answer
// for it, taken only when the point lies in that item's rectangle (the answer names the
// nearest item also for a point below the last one). -1 for none.
[[nodiscard]] int EntryAtPoint(LRESULT itemFromPoint, const RECT& itemRect, POINT point, int count);

struct ContextRequest {
  bool keyboard = false;  // the Apps key or Shift+F10 (WM_CONTEXTMENU at -1, -1)
  int entryAtPoint = -1;  // a mouse request: EntryAtPoint of its point
  int selected = -1;      // the list's selection
  int count = 0;          // the list's items
};

struct ContextTarget {
  int index = -1;       // -1: no entry, no menu
  bool select = false;  // the entry becomes the selection first, as a click would make it
  bool operator==(const ContextTarget&) const = default;
};

// A right-click addresses the entry under the mouse and selects it; the keyboard addresses
// the selection. Nothing outside the entries or in an empty list.
[[nodiscard]] ContextTarget AddressedEntry(const ContextRequest& request);

// Where a menu asked for by the keyboard shows, in client coordinates: in the entry's cell,
// by its picture, kept inside the client area when the cell is scrolled partly out of it.
[[nodiscard]] POINT KeyboardMenuPoint(const RECT& cell, const RECT& client);

// Shift held asks for the shell's extended verbs; Shift+F10 is a key of its own and does not.
[[nodiscard]] bool AsksExtendedVerbs(bool shiftDown, bool keyboard, bool f10Down);

// The keys that ask a list for its context menu: the Apps key, on release as the system opens
// it, and Shift+F10. The other half of each is swallowed, so that the system's own handling
// does not open the menu a second time (or, for F10, the window menu).
enum class ContextKey { kNone, kOpen, kSwallow };
[[nodiscard]] ContextKey ContextMenuKey(UINT msg, WPARAM key, bool shiftDown);
