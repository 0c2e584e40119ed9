// What an owner-drawn list tells screen readers: every item by the name the list draws for it,
// and where the selection goes.
#pragma once

#include <windows.h>
#include <oleacc.h>

#include <functional>
#include <string>

#include "win/handles.h"

class ListAccessibleObject;

// IID_IAccessible. MinGW's oleacc import library exports a symbol of that name that is a call
// stub, not the identifier: linked ahead of libuuid, every request for IAccessible fails.
inline constexpr IID kAccessibleIid = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// The accessibility side of one list window. The list hands it WM_GETOBJECT, and tells it
// after each message that may have moved the selection or the keyboard focus.
class ListAccessibility {
 public:
  // nameOf(i) is the text the list draws for item i.
  using NameOf = std::function<std::wstring(int)>;

  explicit ListAccessibility(NameOf nameOf);
  ~ListAccessibility();
  ListAccessibility(const ListAccessibility&) = delete;
  ListAccessibility& operator=(const ListAccessibility&) = delete;

  // WM_GETOBJECT: OBJID_CLIENT is answered with the list's own object, made at the first
  // request; false for every other object, which the list box answers itself.
  [[nodiscard]] bool OnGetObject(HWND list, WPARAM wp, LPARAM lp, LRESULT& result);
  // The object the requests were answered with; null before the first.
  [[nodiscard]] win::ComPtr<IAccessible> Object() const;
  // The window goes: clients that still hold the object are told it is gone from then on.
  void Disconnect();

  // Messages after which the selection or the focused item of a list box may have moved.
  [[nodiscard]] static bool MayMoveSelection(UINT msg);
  // Raises the focus and selection events for the item the list now focuses or selects,
  // when that differs from what was last raised.
  void FollowSelection(HWND list);
  // After the list was filled anew: its items are other entries, so the focused and selected
  // ones are raised again even where the index stayed.
  void Refilled(HWND list);

 private:
  NameOf name_of_;
  ListAccessibleObject* object_ = nullptr;  // one reference, ours
  int told_focus_ = -1;
  int told_selection_ = -1;
};

// The standard object of list for OBJID_CLIENT, with each item answering by nameOf as the
// WM_GETOBJECT handler's object does. For callers that need no window message (tests, tools).
[[nodiscard]] win::ComPtr<IAccessible> CreateListAccessible(HWND list, ListAccessibility::NameOf nameOf);
