// End-to-end: typing in either list finds an entry by the name it shows.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "file_bytes.h"
#include "launcher_fixture.h"
#include "util/environment.h"
#include "util/text_encoding.h"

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

// The launcher on shell folders of the test's own:
//   up: Vault.lnk, Notes A.lnk, Notes B.lnk, the folder Dev holding Visual Studio Code.lnk
//   cp: the folder Tools holding 電卓.lnk, a shortcut to bin\\calc.exe
// The other shortcuts open the recorder. No use is recorded when a case starts.
class FindByWordsE2E : public e2e::LauncherOnOwnFolders {
 protected:
  void SetUp() override {
    ASSERT_TRUE(com_.ok());
    ASSERT_TRUE(shell_.Ok());
    ::DeleteFileW(UseRecordFile().c_str());
    ::DeleteFileW(e2e::RecorderMarker().c_str());
    ASSERT_TRUE(CreateShortcut(shell_.File(L"cp\\Tools\\電卓.lnk"), shell_.File(L"bin\\calc.exe")));
    ASSERT_NO_FATAL_FAILURE(StartWith({L"up\\Vault.lnk", L"up\\Notes A.lnk", L"up\\Notes B.lnk",
                                       L"up\\Dev\\Visual Studio Code.lnk"}));
  }
  void TearDown() override {
    LauncherOnOwnFolders::TearDown();
    ::DeleteFileW(UseRecordFile().c_str());
  }
  // Beside the program's settings file, named for the user.
  static std::wstring UseRecordFile() {
    wchar_t docs[MAX_PATH]{};
    ::SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, docs);
    return std::wstring(docs) + L"\\Temp\\Fennic\\_setting\\Kelpa." + GetUserLoginName() + L".use.txt";
  }
  int FolderIndex(const std::wstring& folder) const {
    const std::vector<std::wstring> folders = e2e::ListItems(Item(kFolderList));
    auto it = std::find(folders.begin(), folders.end(), folder);
    return it == folders.end() ? -2 : static_cast<int>(it - folders.begin());
  }
  // Types into the program list and waits until the path box shows `path`.
  bool TypeAndFind(const std::wstring& typed, const std::wstring& path, DWORD timeoutMs = 20000) {
    TypeInto(Item(kProgramList), typed);
    return e2e::WaitFor([&] { return PathBox() == path; }, timeoutMs);
  }
};

TEST_F(FindByWordsE2E, InitialsFindAProgramInTheFolderThatHoldsIt) {
  const std::wstring r = ShellFolders::kRoot, code = r + L"up\\Dev\\Visual Studio Code.lnk";
  // "v" finds Vault here; "vs" is no name's start here, but Visual Studio Code's initials.
  EXPECT_TRUE(TypeAndFind(L"vsc", code)) << "path box: " << testing::PrintToString(PathBox());
  // Shown in its own folder Dev, not in the Programs folder that holds it deep.
  EXPECT_EQ(Selected(kFolderList), FolderIndex(r + L"up\\Dev\\"));
  EXPECT_EQ(e2e::ListItems(Item(kProgramList)).size(), 1u);
}

TEST_F(FindByWordsE2E, AShortcutIsFoundByTheNameOfTheProgramItOpens) {
  const std::wstring r = ShellFolders::kRoot, calc = r + L"cp\\Tools\\電卓.lnk";
  // The programs shortcuts open are read behind the window after it shows: until then the
  // text finds nothing, so it is typed again (the search emptied first) until it does.
  bool found = false;
  for (int attempt = 0; attempt < 15 && !found; ++attempt) {
    TypeInto(Item(kProgramList), L"\b\b\b\b\b");
    found = TypeAndFind(L"calc", calc, 2000);
  }
  EXPECT_TRUE(found) << "path box: " << testing::PrintToString(PathBox());
  EXPECT_EQ(Selected(kFolderList), FolderIndex(r + L"cp\\Tools\\"));
}

TEST_F(FindByWordsE2E, TheProgramOpenedBeforeIsFoundFirstThenAndAfterARestart) {
  const std::wstring r = ShellFolders::kRoot, a = r + L"up\\Notes A.lnk", b = r + L"up\\Notes B.lnk";
  // Both match alike: list order picks A.
  ASSERT_TRUE(TypeAndFind(L"notes", a)) << "path box: " << testing::PrintToString(PathBox());
  // B is opened with Enter.
  const std::vector<std::wstring> shown = e2e::ListItems(Item(kProgramList));
  const auto at = std::find(shown.begin(), shown.end(), b);
  ASSERT_NE(at, shown.end());
  ::SendMessageW(Item(kProgramList), LB_SETCURSEL, static_cast<WPARAM>(at - shown.begin()), 0);
  ::PostMessageW(dlg_, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  ASSERT_TRUE(e2e::WaitFor([] { return !e2e::ReadRecorderMarker().empty(); })) << "Notes B did not run";
  ASSERT_TRUE(e2e::WaitFor([&] {
    return FromUtf8(testing_support::ReadBytes(UseRecordFile())).find(b) != std::wstring::npos;
  })) << "the opening was not recorded";
  // Typed again (after the pause, or with the text taken back), it is found first. The
  // Backspaces are sent, so that they are handled before the selection is cleared.
  for (int i = 0; i < 5; ++i) ::SendMessageW(Item(kProgramList), WM_CHAR, L'\b', 1);
  ::SendMessageW(Item(kProgramList), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  ::SendMessageW(Item(kPathEdit), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
  EXPECT_TRUE(TypeAndFind(L"notes", b)) << "path box: " << testing::PrintToString(PathBox());
  // A new start reads the record.
  ::PostMessageW(dlg_, WM_CLOSE, 0, 0);
  ASSERT_TRUE(kelpa_.WaitForExit());
  ASSERT_TRUE(kelpa_.WaitForItsChildrenToEnd());
  ASSERT_TRUE(kelpa_.Start());
  dlg_ = kelpa_.WaitForWindow();
  ASSERT_NE(dlg_, nullptr);
  EXPECT_TRUE(TypeAndFind(L"notes", b)) << "path box: " << testing::PrintToString(PathBox());
}

}  // namespace
