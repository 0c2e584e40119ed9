// End-to-end: a program found by typing whichever folder it lives in, in romaji too, and lists
// that follow the disk while the window is open; all in shell folders of the test's own.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "kelpa_process.h"
#include "shell_fixture.h"

namespace {

using e2e::KelpaProcess;
using e2e::WaitFor;
using List = std::vector<std::wstring>;

constexpr int kFolderList = 1000, kProgramList = 1001, kPathEdit = 1003;

// Characters as the keyboard delivers them to a list that has the focus. Backspaces first
// empty what an earlier case typed, so that the text is a search of its own.
void TypeInto(HWND list, const std::wstring& text) {
  for (int i = 0; i < 8; ++i) ::PostMessageW(list, WM_CHAR, L'\b', 1);
  for (wchar_t c : text) ::PostMessageW(list, WM_CHAR, c, 1);
}

class FollowDiskE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shell_.Ok());
    memo_ = shell_.File(L"cp\\Acc\\メモ帳.lnk");
    game_ = shell_.File(L"ud\\Games\\ゲーム.lnk");
    nib_ = shell_.File(L"up\\Nib.lnk");
    // The folder list: Quick Launch, cd, cp, cp\Acc, ud, ud\Games, up.
    ASSERT_TRUE(kelpa_.Start());
    dlg_ = kelpa_.WaitForWindow();
    ASSERT_NE(dlg_, nullptr);
    ASSERT_EQ(e2e::ListItems(Item(kFolderList)).size(), 7u);
  }
  void TearDown() override {
    if (kelpa_.Running()) ::PostMessageW(dlg_, WM_CLOSE, 0, 0);
    EXPECT_TRUE(kelpa_.WaitForExit()) << "closing must stop the watch";
  }
  HWND Item(int id) const { return ::GetDlgItem(dlg_, id); }
  std::wstring PathBox() const { return e2e::TextOf(Item(kPathEdit)); }
  int Selected(int id) const { return static_cast<int>(::SendMessageW(Item(id), LB_GETCURSEL, 0, 0)); }
  std::wstring SelectedText(int id) const {
    const List items = e2e::ListItems(Item(id));
    const int i = Selected(id);
    return i >= 0 && static_cast<size_t>(i) < items.size() ? items[static_cast<size_t>(i)] : std::wstring();
  }
  // A click on a folder: selected, then the notification a click sends.
  void ClickFolder(int index) {
    ::SendMessageW(Item(kFolderList), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::SendMessageW(dlg_, WM_COMMAND, MAKEWPARAM(kFolderList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(kFolderList)));
  }

  e2e::ShellFolders shell_;
  KelpaProcess kelpa_;
  HWND dlg_ = nullptr;
  std::wstring memo_, game_, nib_;
};

TEST_F(FollowDiskE2E, TypingInTheProgramListFindsProgramsOfOtherFoldersInRomaji) {
  const std::wstring r = e2e::ShellFolders::kRoot;
  ClickFolder(5);  // ud\Games
  ASSERT_TRUE(WaitFor([&] { return e2e::ListItems(Item(kProgramList)) == List{game_}; }));
  struct Case {
    const wchar_t* typed;
    int folder;            // selected afterwards
    const wchar_t* folderPath;
    const std::wstring* program;
  } const cases[] = {
      // Not in ud\Games: shown in the folder that holds it, cp\Acc, not cp whose tree holds it.
      {L"memo", 3, L"cp\\Acc\\", &memo_},
      // Not in cp\Acc: shown in ud\Games, not in ud.
      {L"geemu", 5, L"ud\\Games\\", &game_},
      // Not in ud\Games: Nib lives in up itself.
      {L"NIB", 6, L"up\\", &nib_},
      {L"ge-mu", 5, L"ud\\Games\\", &game_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.typed)));
    TypeInto(Item(kProgramList), c.typed);
    EXPECT_TRUE(WaitFor([&] { return PathBox() == *c.program; })) << "path box: " << testing::PrintToString(PathBox());
    EXPECT_EQ(Selected(kFolderList), c.folder);
    EXPECT_EQ(SelectedText(kFolderList), r + c.folderPath);
    EXPECT_EQ(SelectedText(kProgramList), *c.program);
  }
  EXPECT_TRUE(kelpa_.Running());
}

TEST_F(FollowDiskE2E, AProgramCopiedIntoTheOpenFolderIsListedAndGoesWhenRemoved) {
  ClickFolder(5);  // ud\Games
  ASSERT_TRUE(WaitFor([&] { return e2e::ListItems(Item(kProgramList)) == List{game_}; }));
  ::SendMessageW(Item(kProgramList), LB_SETCURSEL, 0, 0);
  const std::wstring copy = e2e::ShellFolders::UserDesktop() + L"Games\\Copy.exe";
  ASSERT_TRUE(::CopyFileW(nib_.c_str(), copy.c_str(), TRUE));
  // The program's own aim is a second; the bound here is only for a fault.
  EXPECT_TRUE(WaitFor([&] { return e2e::ListItems(Item(kProgramList)) == List{copy, game_}; }))
      << testing::PrintToString(e2e::ListItems(Item(kProgramList)));
  EXPECT_EQ(SelectedText(kFolderList), e2e::ShellFolders::UserDesktop() + L"Games\\");
  EXPECT_EQ(SelectedText(kProgramList), game_) << "the selection stays on the same path";
  // Written down as any build of the lists writes it.
  const std::string record = e2e::RecordOf({copy, game_});
  EXPECT_TRUE(WaitFor([&] {
    for (const auto& name : e2e::FilesIn(e2e::DaysRecordFolder(), L".txt"))
      if (e2e::ReadBytes(e2e::DaysRecordFolder() + name) == record) return true;
    return false;
  }));
  ASSERT_TRUE(::DeleteFileW(copy.c_str()));
  EXPECT_TRUE(WaitFor([&] { return e2e::ListItems(Item(kProgramList)) == List{game_}; }))
      << testing::PrintToString(e2e::ListItems(Item(kProgramList)));
  EXPECT_EQ(SelectedText(kProgramList), game_);
  // A new folder under a root reaches the folder list too.
  shell_.Folder(L"cp\\Tools");
  EXPECT_TRUE(WaitFor([&] { return e2e::ListItems(Item(kFolderList)).size() == 8u; }));
  EXPECT_EQ(SelectedText(kFolderList), e2e::ShellFolders::UserDesktop() + L"Games\\");
}

TEST_F(FollowDiskE2E, ABurstOfTwoHundredFilesRefreshesTheListOnce) {
  ClickFolder(5);  // ud\Games
  ASSERT_TRUE(WaitFor([&] { return e2e::ListItems(Item(kProgramList)) == List{game_}; }));
  std::set<int> counts;  // the program list's sizes seen while the burst comes in
  auto look = [&] {
    DWORD_PTR count = 0;
    if (::SendMessageTimeoutW(Item(kProgramList), LB_GETCOUNT, 0, 0, SMTO_NORMAL, 5000, &count))
      counts.insert(static_cast<int>(count));
  };
  // As fast as an installer: a refresh part-way would show until the one after the burst.
  for (int i = 0; i < 200; ++i) shell_.File(L"ud\\Games\\p" + std::to_wstring(i) + L".lnk");
  EXPECT_TRUE(WaitFor([&] {
    look();
    return counts.count(201) > 0;
  }));
  // A refresh per file, or one half-way, would have shown the list at a size in between.
  EXPECT_EQ(counts, (std::set<int>{1, 201}));
}

}  // namespace
