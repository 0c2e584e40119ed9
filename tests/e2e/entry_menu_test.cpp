// End-to-end: an entry's context menu (the shell's own, with the program's items above it)
// by the mouse and by the keyboard.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher_fixture.h"

namespace {

using e2e::ShellFolders;
using e2e::WaitFor;
using List = std::vector<std::wstring>;

// The launcher on shell folders of the test's own:
//   up: KelpaRecorder.lnk (to the recorder) and KelpaRec.exe (a copy of the recorder)
//   cp, ud, cd and the Quick Launch folder: empty.
class EntryMenuE2E : public e2e::LauncherOnOwnFolders {
 protected:
  void SetUp() override {
    ::DeleteFileW(e2e::RecorderMarker().c_str());
    program_ = shell_.Folder(L"up") + L"KelpaRec.exe";
    ASSERT_TRUE(::CopyFileW(e2e::RecorderPath().c_str(), program_.c_str(), FALSE));
    ASSERT_NO_FATAL_FAILURE(StartWith({L"up\\KelpaRecorder.lnk"}));
    // Nothing selected: the files directly in both Programs folders, in ordinal order.
    ASSERT_EQ(e2e::ListItems(Item(kProgramList)), (List{program_, shortcut_}));
  }
  void TearDown() override {
    if (HWND menu = Menu()) ::PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    LauncherOnOwnFolders::TearDown();
    ::DeleteFileW(e2e::RecorderMarker().c_str());
  }

  // The program's popup menu while one shows.
  HWND Menu() const {
    struct Search {
      DWORD pid;
      HWND found = nullptr;
    } search{kelpa_.Id()};
    ::EnumWindows(
        [](HWND wnd, LPARAM lp) -> BOOL {
          auto& s = *reinterpret_cast<Search*>(lp);
          DWORD pid = 0;
          ::GetWindowThreadProcessId(wnd, &pid);
          if (pid != s.pid || !::IsWindowVisible(wnd) || e2e::ClassOf(wnd) != L"#32768") return TRUE;
          s.found = wnd;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
  HWND WaitForMenu() const {
    HWND menu = nullptr;
    WaitFor([&] { return (menu = Menu()) != nullptr; });
    return menu;
  }
  // An item's mnemonic, typed while the menu shows.
  static void Choose(HWND menu, wchar_t key) { ::PostMessageW(menu, WM_CHAR, key, 1); }

  // The item's cell in the list's client area and on the screen.
  RECT Cell(int index) const {
    RECT cell{};
    ::SendMessageW(Item(kProgramList), LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&cell));
    return cell;
  }
  RECT CellOnScreen(int index) const {
    RECT cell = Cell(index);
    ::MapWindowPoints(Item(kProgramList), nullptr, reinterpret_cast<POINT*>(&cell), 2);
    return cell;
  }
  void RightClick(int index) const {
    const RECT cell = Cell(index);
    const LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    ::PostMessageW(Item(kProgramList), WM_RBUTTONDOWN, MK_RBUTTON, at);
    ::PostMessageW(Item(kProgramList), WM_RBUTTONUP, 0, at);
  }

  static constexpr int kProgram = 0, kShortcut = 1;
  const std::wstring shortcut_ = ShellFolders::UserPrograms() + L"KelpaRecorder.lnk";
  std::wstring program_;
};

TEST_F(EntryMenuE2E, RunAsAdministratorFromTheRightClickMenuStartsTheProgramOrTheShortcutsTarget) {
  for (int index : {kProgram, kShortcut}) {
    SCOPED_TRACE(index);
    ::DeleteFileW(e2e::RecorderMarker().c_str());
    RightClick(index);
    const HWND menu = WaitForMenu();
    ASSERT_NE(menu, nullptr) << "no menu";
    // The right-clicked entry was selected first, as a click selects it.
    EXPECT_EQ(Selected(kProgramList), index);
    EXPECT_EQ(PathBox(), index == kProgram ? program_ : shortcut_);
    Choose(menu, L'a');
    EXPECT_TRUE(WaitFor([&] { return Menu() == nullptr; }));
    EXPECT_TRUE(WaitFor([] { return e2e::ReadRecorderMarker().rfind(L"ran", 0) == 0; }))
        << "marker: " << testing::PrintToString(e2e::ReadRecorderMarker());
  }
  EXPECT_TRUE(kelpa_.Running());
}

TEST_F(EntryMenuE2E, TheShellsOwnItemsFollowOursAndItsDefaultOpensAsADoubleClickDoes) {
  RightClick(kProgram);
  const HWND menu = WaitForMenu();
  ASSERT_NE(menu, nullptr) << "no menu";
  // The shell's "Open": none of the program's own items has that key.
  Choose(menu, L'o');
  EXPECT_TRUE(WaitFor([&] { return Menu() == nullptr; }));
  EXPECT_TRUE(WaitFor([] { return e2e::ReadRecorderMarker().rfind(L"ran", 0) == 0; }))
      << "marker: " << testing::PrintToString(e2e::ReadRecorderMarker());
  EXPECT_TRUE(kelpa_.Running());
}

TEST_F(EntryMenuE2E, TheAppsKeyOpensTheMenuAtTheSelectedEntry) {
  const HWND list = Item(kProgramList);
  ::SendMessageW(list, LB_SETCURSEL, kShortcut, 0);
  ::SendMessageW(dlg_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(list), TRUE);
  ASSERT_TRUE(WaitFor([&] { return e2e::FocusOf(dlg_) == list; }));
  e2e::PressKey(dlg_, VK_APPS);
  const HWND menu = WaitForMenu();
  ASSERT_NE(menu, nullptr) << "no menu";
  RECT shown{};
  ASSERT_TRUE(::GetWindowRect(menu, &shown));
  const RECT cell = CellOnScreen(kShortcut);
  const POINT corner{shown.left, shown.top};
  EXPECT_TRUE(::PtInRect(&cell, corner)) << "menu at " << shown.left << "," << shown.top << "; cell " << cell.left
                                         << "," << cell.top << " - " << cell.right << "," << cell.bottom;
  EXPECT_EQ(Selected(kProgramList), kShortcut) << "the keyboard keeps the selection";
  ::PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(WaitFor([&] { return Menu() == nullptr; }));
  EXPECT_TRUE(kelpa_.Running());
}

}  // namespace
