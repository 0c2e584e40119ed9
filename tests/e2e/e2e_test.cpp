// End-to-end: the real Kelpa.exe in the test prefix, seen and driven from outside.
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "kelpa_process.h"
#include "shell_fixture.h"

namespace {

using e2e::KelpaProcess;
using List = std::vector<std::wstring>;

constexpr int kFolderList = 1000, kProgramList = 1001, kPathEdit = 1003;

TEST(Startup, WindowOpensCaptionedWithQuitButtonAndEmptyPathBox) {
  KelpaProcess kelpa;
  ASSERT_TRUE(kelpa.Start()) << "cannot start " << ::GetLastError();
  HWND dlg = kelpa.WaitForWindow();
  ASSERT_NE(dlg, nullptr) << "no \"Kelpa menu\" window";
  EXPECT_EQ(e2e::TextOf(::GetDlgItem(dlg, IDCANCEL)), L"終了(&Q)");
  EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(dlg, IDCANCEL)));
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dlg, IDOK)));
  HWND path = ::GetDlgItem(dlg, kPathEdit);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(e2e::TextOf(path), L"");
  EXPECT_EQ(e2e::ClassOf(::GetDlgItem(dlg, kFolderList)), L"ListBox");
  EXPECT_EQ(e2e::ClassOf(::GetDlgItem(dlg, kProgramList)), L"ListBox");
  ::PostMessageW(dlg, WM_CLOSE, 0, 0);
  EXPECT_TRUE(kelpa.WaitForExit());
}

// Every way the user can end the program ends the process, with nothing left behind.
enum class Quit { EscapeKey, QuitButton, CloseBox };

class Ending : public ::testing::TestWithParam<Quit> {};

TEST_P(Ending, EndsTheProcessWithNothingLeftRunning) {
  KelpaProcess kelpa;
  ASSERT_TRUE(kelpa.Start());
  HWND dlg = kelpa.WaitForWindow();
  ASSERT_NE(dlg, nullptr);
  switch (GetParam()) {
    case Quit::EscapeKey: e2e::PressKey(dlg, VK_ESCAPE); break;
    case Quit::QuitButton: ::PostMessageW(::GetDlgItem(dlg, IDCANCEL), BM_CLICK, 0, 0); break;
    case Quit::CloseBox: ::PostMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0); break;
  }
  ASSERT_TRUE(kelpa.WaitForExit()) << "the program is still running";
  EXPECT_EQ(kelpa.ExitCode(), 0u);
  EXPECT_FALSE(::IsWindow(dlg));
}

INSTANTIATE_TEST_SUITE_P(Kelpa, Ending, ::testing::Values(Quit::EscapeKey, Quit::QuitButton, Quit::CloseBox),
                         [](const auto& info) {
                           switch (info.param) {
                             case Quit::EscapeKey: return "EscapeKey";
                             case Quit::QuitButton: return "QuitButton";
                             default: return "CloseBox";
                           }
                         });

}  // namespace

namespace {

// Sub-folders whose names sort differently by case, by code unit and by prefix, spread over
// the roots: the list holds them in ordinal order of the full paths, roots first.
TEST(Catalogue, FolderListShowsTheShellFoldersSortedOnStart) {
  e2e::ShellFolders shell;
  ASSERT_TRUE(shell.Ok());
  for (const wchar_t* folder : {L"up\\alpha", L"up\\Zeta", L"up\\ａ", L"cp\\Zeta", L"cp\\Tools", L"ud\\bar",
                                L"ud\\Bee", L"cd\\Tools2", L"cd\\Tools", L"up\\alpha\\deeper"})
    shell.Folder(folder);
  const std::wstring r = e2e::ShellFolders::kRoot;
  const List want{L"C:\\ke2e\\...\\Quick Launch\\",  // the Quick Launch root, shortened to 30 characters
                  r + L"cd\\",
                  r + L"cd\\Tools2\\",  // "2" sorts before the backslash
                  r + L"cd\\Tools\\",
                  r + L"cp\\",
                  r + L"cp\\Tools\\",
                  r + L"cp\\Zeta\\",
                  r + L"ud\\",
                  r + L"ud\\Bee\\",  // capitals first
                  r + L"ud\\bar\\",
                  r + L"up\\",
                  r + L"up\\Zeta\\",
                  r + L"up\\alpha\\",
                  r + L"up\\ａ\\"};  // U+FF41 after every ASCII letter; "deeper" is not a first level
  KelpaProcess kelpa;
  ASSERT_TRUE(kelpa.Start());
  HWND dlg = kelpa.WaitForWindow();
  ASSERT_NE(dlg, nullptr);
  const List folders = e2e::ListItems(::GetDlgItem(dlg, kFolderList));
  ::PostMessageW(dlg, WM_CLOSE, 0, 0);
  EXPECT_EQ(folders, want);
  EXPECT_TRUE(kelpa.WaitForExit());
}

}  // namespace
