// Finding a list entry by typing the start of its shown name.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "win/window.h"

// The search text typed into one list and where it leads.
class TypeToFind {
 public:
  // Key presses further apart than this (by the times they were pressed) start a new search.
  static constexpr uint32_t kPauseMs = 1000;

  struct Step {
    bool handled = false;  // the character belongs to the search (printable, or Backspace)
    int index = -1;        // the entry to select; -1 leaves the selection as it is
    bool beep = false;     // nothing matches
  };

  // One character as WM_CHAR brings it. current is the selected entry (-1 for none), count
  // the number of entries, shownText the text an entry shows.
  Step OnChar(wchar_t c, int current, int count, const std::function<std::wstring(int)>& shownText);
  [[nodiscard]] const std::wstring& Text() const { return text_; }

 private:
  std::wstring text_;
  uint32_t last_ = 0;  // when the last key was pressed (message time)
};

// Handles a typed character for a single-selection list: selects the entry found and tells
// the parent as a click would (LBN_SELCHANGE), or beeps once. False when the character is
// not the search's (the list box's own handling then applies). When nothing in the list
// matches, findElsewhere (if any) is asked with the typed text; it answers whether it found
// the text elsewhere (then nothing beeps).
bool FindByTyping(const win::ListBox& list, TypeToFind& search, wchar_t c,
                  const std::function<std::wstring(int)>& shownText,
                  const std::function<bool(const std::wstring&)>& findElsewhere = nullptr);
