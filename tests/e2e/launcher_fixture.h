// An end-to-end case on shell folders of the test's own: the shortcuts it names (each to the
// recorder) are made, the launcher is started on them, and closed again after the case.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "kelpa_process.h"
#include "launch/shortcut.h"
#include "shell_fixture.h"
#include "win/handles.h"

namespace e2e {

class LauncherOnOwnFolders : public ::testing::Test {
 protected:
  static constexpr int kFolderList = 1000, kProgramList = 1001, kPathEdit = 1003;

  // Call from SetUp through ASSERT_NO_FATAL_FAILURE: shortcuts relative to the fixture's root.
  void StartWith(std::initializer_list<const wchar_t*> shortcuts) {
    ASSERT_TRUE(com_.ok());
    ASSERT_TRUE(shell_.Ok()) << "the shell folders could not be redirected";
    for (const wchar_t* lnk : shortcuts)
      ASSERT_TRUE(CreateShortcut(shell_.File(lnk), RecorderPath())) << testing::PrintToString(std::wstring(lnk));
    ASSERT_TRUE(kelpa_.Start());
    dlg_ = kelpa_.WaitForWindow();
    ASSERT_NE(dlg_, nullptr);
  }
  void TearDown() override {
    if (kelpa_.Running()) ::PostMessageW(dlg_, WM_CLOSE, 0, 0);
    kelpa_.WaitForExit();
  }
  HWND Item(int id) const { return ::GetDlgItem(dlg_, id); }
  std::wstring PathBox() const { return TextOf(Item(kPathEdit)); }
  int Selected(int id) const { return static_cast<int>(::SendMessageW(Item(id), LB_GETCURSEL, 0, 0)); }

  win::CoInit com_;
  ShellFolders shell_;
  KelpaProcess kelpa_;
  HWND dlg_ = nullptr;
};

}  // namespace e2e
