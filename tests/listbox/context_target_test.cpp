/*
 * Checks the pure helpers behind a list's context menu: finding the entry under a point from the
 * list's hit-test answer, choosing between the mouse's entry and the selection, placing a menu
 * opened from the keyboard, deciding when extended verbs are asked for, and classifying the key
 * messages that open the menu. Each test runs a table of named cases through one function and
 * prints the case's name when it fails.
 */
#include "listbox/context_target.h"

#include <gtest/gtest.h>

namespace {

TEST(EntryAtPoint, OnlyAPointInsideTheAnsweredItemsCell) {
  // Item 2 of rows 20 high spans 2*20 = 40 to 3*20 = 60; x runs from 0 to 200.
  const RECT cell{0, 40, 200, 60};  // item 2 of rows 20 high
  struct Case {
    const char* what;
    LRESULT answer;
    POINT point;
    int count;
    // The answer follows the LB_ITEMFROMPOINT layout: the low word is the item index and a nonzero
    // high word means the point lies outside the client area.
    int expected;
  } const cases[] = {
      {"on the item", MAKELRESULT(2, 0), {50, 45}, 5, 2},
      {"below the last item the list answers the nearest", MAKELRESULT(2, 0), {50, 90}, 3, -1},
      {"outside the client area", MAKELRESULT(2, 1), {50, 45}, 5, -1},
      {"an empty list", MAKELRESULT(0, 0), {50, 45}, 0, -1},
      {"an answer past the items", MAKELRESULT(7, 0), {50, 45}, 5, -1},
  };
  // An index alone is not enough: in the second case the list answers 2, but the point (50, 90) is
  // below the cell's bottom of 60, so the result is -1. An index at or past count, like 7 of 5,
  // also gives -1.
  for (const auto& c : cases) EXPECT_EQ(EntryAtPoint(c.answer, cell, c.point, c.count), c.expected) << c.what;
}

TEST(AddressedEntry, TheMouseTakesTheEntryUnderItAndTheKeyboardTheSelection) {
  struct Case {
    const char* what;
    // Read from the cases: a request holds whether the keyboard asked, the entry under the mouse,
    // the selected entry and the entry count; the target holds the entry and whether it must be
    // selected before the menu shows.
    ContextRequest request;
    ContextTarget expected;
  } const cases[] = {
      {"right-click on an unselected entry selects it", {false, 3, 1, 5}, {3, true}},
      {"right-click on the selected entry", {false, 1, 1, 5}, {1, false}},
      {"right-click with nothing selected", {false, 0, -1, 5}, {0, true}},
      {"right-click beside the entries", {false, -1, 1, 5}, {-1, false}},
      {"right-click in an empty list", {false, -1, -1, 0}, {-1, false}},
      {"the keyboard ignores where the mouse is", {true, 4, 2, 5}, {2, false}},
      {"the keyboard with nothing selected", {true, -1, -1, 5}, {-1, false}},
      {"the keyboard in an empty list", {true, -1, -1, 0}, {-1, false}},
      {"a selection past the items", {true, -1, 9, 5}, {-1, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(AddressedEntry(c.request), c.expected) << c.what;
}

// In every case the menu point is 16 pixels in from the cell's left edge and at the cell's
// vertical middle, then kept between 0 and one less than the client's bottom. For the cut-off cell
// the middle (190 + 222) / 2 = 206 becomes 199; for the sideways scroll -50 + 16 = -34 becomes 0.
TEST(KeyboardMenuPoint, ShowsByThePictureOfTheCellWithinTheList) {
  const RECT client{0, 0, 300, 200};
  struct Case {
    const char* what;
    RECT cell;
    POINT expected;
  } const cases[] = {
      {"a cell in view", {0, 40, 300, 72}, {16, 56}},
      {"a cell cut off at the bottom", {0, 190, 300, 222}, {16, 199}},
      {"a cell above the view", {0, -40, 300, -8}, {16, 0}},
      {"a list scrolled sideways", {-50, 0, 250, 32}, {0, 16}},
  };
  for (const auto& c : cases) {
    const POINT p = KeyboardMenuPoint(c.cell, client);
    EXPECT_EQ(p.x, c.expected.x) << c.what;
    EXPECT_EQ(p.y, c.expected.y) << c.what;
  }
}

// Shift must be held (the first argument) for the answer to be yes; with the third argument set,
// which the test's name ties to Shift+F10, the answer is no even with Shift.
TEST(AsksExtendedVerbs, ShiftWithTheMouseOrTheAppsKeyButNotShiftF10) {
  EXPECT_TRUE(AsksExtendedVerbs(true, false, false));
  EXPECT_TRUE(AsksExtendedVerbs(true, true, false));
  EXPECT_FALSE(AsksExtendedVerbs(true, true, true));
  EXPECT_FALSE(AsksExtendedVerbs(false, false, false));
  EXPECT_FALSE(AsksExtendedVerbs(false, true, false));
}

}  // namespace

namespace {

// Each gesture opens the menu on exactly one of its two messages and swallows the other, so one
// press never opens it twice: the Apps key on its release, Shift+F10 on its press. F10 without
// Shift is left to the window, whose default handling uses it for the menu bar.
TEST(ContextMenuKey, TheAppsKeyOnReleaseAndShiftF10OpenTheMenuOnce) {
  struct Case {
    const char* what;
    UINT msg;
    WPARAM key;
    bool shift;
    ContextKey expected;
  } const cases[] = {
      {"Apps pressed", WM_KEYDOWN, VK_APPS, false, ContextKey::kSwallow},
      {"Apps released", WM_KEYUP, VK_APPS, false, ContextKey::kOpen},
      {"Shift+Apps released", WM_KEYUP, VK_APPS, true, ContextKey::kOpen},
      {"Shift+F10 pressed", WM_SYSKEYDOWN, VK_F10, true, ContextKey::kOpen},
      {"Shift+F10 released", WM_SYSKEYUP, VK_F10, true, ContextKey::kSwallow},
      {"F10 alone is the window's", WM_SYSKEYDOWN, VK_F10, false, ContextKey::kNone},
      {"a letter", WM_KEYDOWN, 'A', true, ContextKey::kNone},
      {"Enter", WM_KEYDOWN, VK_RETURN, false, ContextKey::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(ContextMenuKey(c.msg, c.key, c.shift), c.expected) << c.what;
}

}  // namespace
