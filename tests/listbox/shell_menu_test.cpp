/*
 * Tests the context-menu helpers. KeepShellDefault settles the default item of a popup that holds
 * the program's own items and then the shell's items in the kFirst to kLast id range.
 * ShellContextMenu::ForItem must give a menu for an existing file or folder, but not for a missing
 * or empty path.
 */
#include "listbox/shell_menu.h"

#include <gtest/gtest.h>

#include "temp_tree.h"
#include "win/handles.h"

namespace {

using testing_support::TempTree;

constexpr UINT kFirst = ShellContextMenu::kFirstShellId, kLast = ShellContextMenu::kLastShellId;

// Owns one popup menu per case and destroys it at scope end, so no case sees another's items.
struct Menu {
  HMENU menu = ::CreatePopupMenu();
  ~Menu() { ::DestroyMenu(menu); }
};

// Two own items, a separator and the shell's items from kFirst.
void Fill(HMENU menu, int shellItems) {
  ::AppendMenuW(menu, MF_STRING, 1, L"own 1");
  ::AppendMenuW(menu, MF_STRING, 2, L"own 2");
  ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  // Shell ids begin at kFirst + 5, so the cases expect kFirst + 5 as the shell's first item.
  for (int i = 0; i < shellItems; ++i) ::AppendMenuW(menu, MF_STRING, kFirst + 5 + static_cast<UINT>(i), L"shell");
}

TEST(KeepShellDefault, TheShellsFirstItemIsTheDefaultWhenTheShellMarkedNoneOfItsOwn) {
  struct Case {
    const char* what;
    int shellItems;
    // -1 cast to UINT means "no default", which is also what GetMenuDefaultItem returns when none
    // is set.
    UINT markedBefore;  // -1: none
    UINT expected;
  } const cases[] = {
      {"the shell marked the menu's first item, one of ours", 3, 1, kFirst + 5},
      {"the shell marked none", 3, static_cast<UINT>(-1), kFirst + 5},
      {"the shell's own default stays", 3, kFirst + 6, kFirst + 6},
      {"no shell items: no default at all", 0, 1, static_cast<UINT>(-1)},
  };
  for (const auto& c : cases) {
    Menu m;
    Fill(m.menu, c.shellItems);
    if (c.markedBefore != static_cast<UINT>(-1)) ::SetMenuDefaultItem(m.menu, c.markedBefore, FALSE);
    EXPECT_EQ(KeepShellDefault(m.menu, kFirst, kLast), c.expected) << c.what;
    EXPECT_EQ(::GetMenuDefaultItem(m.menu, FALSE, GMDI_USEDISABLED), c.expected) << c.what;
  }
}

TEST(ShellContextMenu, TheShellOffersAMenuForAFileAndAFolderButNotForAMissingPath) {
  // The shell calls need COM initialised on this thread for the whole test.
  win::CoInit com;
  ASSERT_TRUE(com.ok());
  TempTree t;
  const std::wstring file = t.File(L"Tool.exe");
  const std::wstring folder = t.Folder(L"Games");
  EXPECT_TRUE(ShellContextMenu::ForItem(nullptr, file));
  EXPECT_TRUE(ShellContextMenu::ForItem(nullptr, folder));
  EXPECT_FALSE(ShellContextMenu::ForItem(nullptr, t.Path(L"Missing.exe")));
  EXPECT_FALSE(ShellContextMenu::ForItem(nullptr, L""));
}

}  // namespace
