// End-to-end: an accessibility client in another process reads the entries of both lists by
// the names the lists draw.
#include <windows.h>
#include <oleacc.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "kelpa_process.h"
#include "launch/shortcut.h"
#include "listbox/list_accessible.h"
#include "win/handles.h"

namespace {

using e2e::KelpaProcess;
using List = std::vector<std::wstring>;

constexpr int kFolderList = 1000, kProgramList = 1001;

std::wstring ProgramsFolder() {
  wchar_t buf[MAX_PATH]{};
  ::SHGetFolderPathW(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, buf);
  return buf;
}

std::wstring NameOf(IAccessible* object, LONG child) {
  VARIANT id;
  ::VariantInit(&id);
  id.vt = VT_I4;
  id.lVal = child;
  BSTR name = nullptr;
  if (object->get_accName(id, &name) != S_OK || !name) return L"<no name>";
  std::wstring text(name, ::SysStringLen(name));
  ::SysFreeString(name);
  return text;
}

// Shortcuts "Notepad", "メモ帳" and "A&B Tools" in the user's Programs folder, and a folder
// "ゲームセンター" beside them, all removed afterwards.
class ScreenReaderE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(com_.ok());
    const std::wstring programs = ProgramsFolder();
    games_ = programs + L"\\ゲームセンター";
    ASSERT_TRUE(::CreateDirectoryW(games_.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
    for (const auto& [title, lnk] : shortcuts_) ASSERT_TRUE(CreateShortcut(programs + L"\\" + lnk, e2e::RecorderPath()));
    ASSERT_TRUE(kelpa_.Start());
    dlg_ = kelpa_.WaitForWindow();
    ASSERT_NE(dlg_, nullptr);
  }
  void TearDown() override {
    if (kelpa_.Running()) ::PostMessageW(dlg_, WM_CLOSE, 0, 0);
    kelpa_.WaitForExit();
    for (const auto& [title, lnk] : shortcuts_) ::DeleteFileW((ProgramsFolder() + L"\\" + lnk).c_str());
    ::RemoveDirectoryW(games_.c_str());
  }
  // The list's object as a reader gets it, from this other process.
  win::ComPtr<IAccessible> ObjectOf(int id) const {
    win::ComPtr<IAccessible> object;
    EXPECT_EQ(::AccessibleObjectFromWindow(::GetDlgItem(dlg_, id), OBJID_CLIENT, kAccessibleIid, object.put_void()),
              S_OK);
    return object;
  }

  struct Shortcut {
    std::wstring title, file;
  };
  const std::vector<Shortcut> shortcuts_{
      {L"Notepad", L"Notepad.lnk"}, {L"メモ帳", L"メモ帳.lnk"}, {L"A&B Tools", L"A&B Tools.lnk"}};
  win::CoInit com_;
  KelpaProcess kelpa_;
  HWND dlg_ = nullptr;
  std::wstring games_;
};

TEST_F(ScreenReaderE2E, AClientReadsTheEntriesOfBothListsByTheirShownNames) {
  CatalogueRoots roots = ResolveCatalogueRoots();
  const List folders = BuildFolderList(roots);
  const List programs = BuildProgramList(roots, folders, -1);
  ASSERT_EQ(static_cast<size_t>(::SendMessageW(::GetDlgItem(dlg_, kProgramList), LB_GETCOUNT, 0, 0)), programs.size());

  win::ComPtr<IAccessible> programList = ObjectOf(kProgramList);
  ASSERT_TRUE(programList);
  long count = 0;
  EXPECT_EQ(programList->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, static_cast<long>(programs.size()));
  for (const auto& [title, file] : shortcuts_) {
    auto it = std::find(programs.begin(), programs.end(), ProgramsFolder() + L"\\" + file);
    ASSERT_NE(it, programs.end()) << testing::PrintToString(file);
    EXPECT_EQ(NameOf(programList.get(), static_cast<LONG>(it - programs.begin()) + 1), title);
  }

  win::ComPtr<IAccessible> folderList = ObjectOf(kFolderList);
  ASSERT_TRUE(folderList);
  auto games = std::find(folders.begin(), folders.end(), games_ + L"\\");
  ASSERT_NE(games, folders.end());
  EXPECT_EQ(NameOf(folderList.get(), static_cast<LONG>(games - folders.begin()) + 1), L"ゲームセンター");
}

}  // namespace
