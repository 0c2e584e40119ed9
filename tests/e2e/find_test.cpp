// End-to-end: typing in either list finds an entry by the name it shows.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "launcher_fixture.h"

namespace {

using e2e::ShellFolders;
using List = std::vector<std::wstring>;

// Characters as the keyboard delivers them to a list that has the focus.
void TypeInto(HWND list, const std::wstring& text) {
  for (wchar_t c : text) ::PostMessageW(list, WM_CHAR, c, 1);
}

// The launcher on shell folders of the test's own, with these folders and files:
//   up: Nib.lnk, Notepad.lnk, the folder ゲームセンター holding ピンボール.lnk
//   cp, ud, cd and the Quick Launch folder: empty.
class TypeToFindE2E : public e2e::LauncherOnOwnFolders {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartWith({L"up\\Nib.lnk", L"up\\Notepad.lnk", L"up\\ゲームセンター\\ピンボール.lnk"}));
  }
};

TEST_F(TypeToFindE2E, LettersInTheProgramListSelectNotepadWhateverTheirCase) {
  // Nothing selected: the files directly in both Programs folders, "Nib" before "Notepad".
  const std::wstring r = ShellFolders::kRoot, notepad = r + L"up\\Notepad.lnk";
  ASSERT_EQ(e2e::ListItems(Item(kProgramList)), (List{r + L"up\\Nib.lnk", notepad}));
  bool first = true;
  for (const wchar_t* typed : {L"no", L"NO"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(typed)));
    ::SendMessageW(Item(kProgramList), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    ::SendMessageW(Item(kPathEdit), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    // A new search after the first needs the pause between keys; the program reads it on the
    // real clock here.
    if (!std::exchange(first, false)) ::Sleep(1100);
    TypeInto(Item(kProgramList), typed);
    EXPECT_TRUE(e2e::WaitFor([&] { return PathBox() == notepad; })) << "path box: " << testing::PrintToString(PathBox());
    EXPECT_EQ(Selected(kProgramList), 1);
  }
  // A letter that continues no name leaves the selection where it is. Sent, not posted: when
  // the call returns, the list has handled the key.
  ::SendMessageW(Item(kProgramList), WM_CHAR, L'x', 1);
  EXPECT_EQ(Selected(kProgramList), 1);
  EXPECT_EQ(PathBox(), notepad);
  EXPECT_TRUE(kelpa_.Running());
}

TEST_F(TypeToFindE2E, HalfWidthKatakanaInTheFolderListSelectTheFolderAndFillItsPrograms) {
  // The folder list in ordinal order; the fixture's own folder comes last.
  const std::wstring r = ShellFolders::kRoot, games = r + L"up\\ゲームセンター\\";
  ASSERT_EQ(e2e::ListItems(Item(kFolderList)), (List{L"C:\\ke2e\\...\\Quick Launch\\", r + L"cd\\", r + L"cp\\",
                                                    r + L"ud\\", r + L"up\\", games}));
  TypeInto(Item(kFolderList), L"ｹﾞｰﾑｾ");
  ASSERT_TRUE(e2e::WaitFor([&] { return PathBox() == games; })) << "path box: " << testing::PrintToString(PathBox());
  EXPECT_EQ(Selected(kFolderList), 5);
  // As after a click: the program list shows the folder's programs.
  const List expected{games + L"ピンボール.lnk"};
  EXPECT_TRUE(e2e::WaitFor([&] { return e2e::ListItems(Item(kProgramList)) == expected; }))
      << testing::PrintToString(e2e::ListItems(Item(kProgramList)));
  EXPECT_EQ(e2e::FocusOf(dlg_), Item(kFolderList));
}

}  // namespace
