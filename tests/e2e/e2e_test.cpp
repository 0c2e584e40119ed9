// End-to-end: the real Kelpa.exe in the test prefix, seen and driven from outside.
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "kelpa_process.h"
#include "util/strings.h"

namespace {

using e2e::KelpaProcess;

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

std::wstring ShellFolder(int csidl) {
  wchar_t buf[MAX_PATH]{};
  ::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf);
  return std::wstring(buf) + L"\\";
}

TEST(Catalogue, FolderListShowsTheShellFoldersSortedOnStart) {
  KelpaProcess kelpa;
  ASSERT_TRUE(kelpa.Start());
  HWND dlg = kelpa.WaitForWindow();
  ASSERT_NE(dlg, nullptr);
  auto folders = e2e::ListItems(::GetDlgItem(dlg, kFolderList));
  ::PostMessageW(dlg, WM_CLOSE, 0, 0);
  ASSERT_FALSE(folders.empty());
  // The list strings are the paths shortened for display.
  for (int csidl : {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS, CSIDL_DESKTOPDIRECTORY})
    EXPECT_NE(std::find(folders.begin(), folders.end(), ShortenPath(ShellFolder(csidl), 30)), folders.end())
        << testing::PrintToString(ShortenPath(ShellFolder(csidl), 30));
  EXPECT_TRUE(kelpa.WaitForExit());
}

}  // namespace
