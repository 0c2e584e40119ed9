// Finding a list entry by typing its shown name: its start, the start of one of its words, or
// its initials, the entry used most breaking ties.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "util/typed_match.h"
#include "win/window.h"

class UseRecord;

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

  // How an entry is found: the name it shows and, to rank entries that match alike, how much
  // it was used (may be empty: list order alone).
  struct Entries {
    int count = 0;
    std::function<std::wstring(int)> shownText;
    std::function<double(int)> useOf;
    // Matches below this tier do not count (a list of folders is found by name start alone).
    MatchTier lowest = MatchTier::kInitials;
  };

  // One character as WM_CHAR brings it, pressed at `when` (milliseconds of the tick count).
  // current is the selected entry (-1 for none).
  Step OnChar(wchar_t c, uint32_t when, int current, const Entries& entries);
  // The same, the key pressed at the time of the message being handled.
  Step OnChar(wchar_t c, int current, int count, const std::function<std::wstring(int)>& shownText);
  [[nodiscard]] const std::wstring& Text() const { return text_; }
  // The entries changed: their names are prepared again at the next key.
  void Forget() { keys_.clear(); }

 private:
  const std::vector<NameKey>& Keys(const Entries& entries);

  std::wstring text_;
  std::wstring previous_;  // the search a pause ended
  uint32_t last_ = 0;  // when the last key was pressed
  std::vector<NameKey> keys_;
};

// When the key being handled was pressed: a posted key carries the time of its press; a sent
// one (as automation and screen-reading tools send it) carries none, so the clock tells.
[[nodiscard]] uint32_t KeyPressTime();

// The entry to select among a list's entries for a typed text: the best tier, then the most
// used, then list order. With current (-1 for none): a continued search keeps it while it is
// among the best; moveOn goes past it through the entries in that order, wrapping.
// -1 when nothing matches.
[[nodiscard]] int RankedMatch(const TypedPrefix& typed, const std::vector<NameKey>& keys, int current, bool moveOn,
                              const std::function<double(int)>& useOf, MatchTier lowest = MatchTier::kInitials);

// Handles a typed character for a single-selection list: selects the entry found and tells
// the parent as a click would (LBN_SELCHANGE), or beeps once. False when the character is
// not the search's (the list box's own handling then applies). When nothing in the list
// matches, findElsewhere (if any) is asked with the typed text; it answers whether it found
// the text elsewhere (then nothing beeps).
bool FindByTyping(const win::ListBox& list, TypeToFind& search, wchar_t c, const TypeToFind::Entries& entries,
                  const std::function<bool(const std::wstring&)>& findElsewhere = nullptr);
bool FindByTyping(const win::ListBox& list, TypeToFind& search, wchar_t c,
                  const std::function<std::wstring(int)>& shownText,
                  const std::function<bool(const std::wstring&)>& findElsewhere = nullptr);
