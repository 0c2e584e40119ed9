// End-to-end: typing in either list finds an entry by the name it shows.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "catalogue/catalogue.h"
#include "kelpa_process.h"
#include "launch/shortcut.h"
#include "util/strings.h"
#include "win/handles.h"

namespace {

using e2e::KelpaProcess;
using List = std::vector<std::wstring>;

constexpr int kFolderList = 1000, kProgramList = 1001, kPathEdit = 1003;

std::wstring ProgramsFolder() {
  wchar_t buf[MAX_PATH]{};
  ::SHGetFolderPathW(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, buf);
  return buf;
}

std::wstring Recorder() {
  wchar_t self[MAX_PATH]{};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dir = self;
  return dir.substr(0, dir.rfind(L'\\')) + L"\\e2e_recorder.exe";
}

bool WaitFor(const std::function<bool()>& done, DWORD ms = 10000) {
  DWORD start = ::GetTickCount();
  while (!done()) {
    if (::GetTickCount() - start > ms) return false;
    ::Sleep(50);
  }
  return true;
}

// Characters as the keyboard delivers them to a list that has the focus.
void TypeInto(HWND list, const std::wstring& text) {
  for (wchar_t c : text) ::PostMessageW(list, WM_CHAR, c, 1);
}

// Shortcuts "Nib" and "Notepad" in the user's Programs folder and a folder "ゲームセンター"
// holding "ピンボール", all removed afterwards.
class TypeToFindE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(com_.ok());
    const std::wstring programs = ProgramsFolder();
    nib_ = programs + L"\\Nib.lnk";
    notepad_ = programs + L"\\Notepad.lnk";
    games_ = programs + L"\\ゲームセンター";
    pinball_ = games_ + L"\\ピンボール.lnk";
    ASSERT_TRUE(::CreateDirectoryW(games_.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
    for (const auto* lnk : {&nib_, &notepad_, &pinball_}) ASSERT_TRUE(CreateShortcut(*lnk, Recorder()));
    ASSERT_TRUE(kelpa_.Start());
    dlg_ = kelpa_.WaitForWindow();
    ASSERT_NE(dlg_, nullptr);
  }
  void TearDown() override {
    if (kelpa_.Running()) ::PostMessageW(dlg_, WM_CLOSE, 0, 0);
    kelpa_.WaitForExit();
    for (const auto* lnk : {&nib_, &notepad_, &pinball_}) ::DeleteFileW(lnk->c_str());
    ::RemoveDirectoryW(games_.c_str());
  }
  HWND Item(int id) const { return ::GetDlgItem(dlg_, id); }
  std::wstring PathBox() const { return e2e::TextOf(Item(kPathEdit)); }
  int Selected(int id) const { return static_cast<int>(::SendMessageW(Item(id), LB_GETCURSEL, 0, 0)); }

  win::CoInit com_;
  KelpaProcess kelpa_;
  HWND dlg_ = nullptr;
  std::wstring nib_, notepad_, games_, pinball_;
};

TEST_F(TypeToFindE2E, LettersInTheProgramListSelectNotepadWhateverTheirCase) {
  CatalogueRoots roots = ResolveCatalogueRoots();
  List programs = BuildProgramList(roots, BuildFolderList(roots), -1);
  auto it = std::find(programs.begin(), programs.end(), notepad_);
  ASSERT_NE(it, programs.end());
  const int notepad = static_cast<int>(it - programs.begin());
  for (const wchar_t* typed : {L"no", L"NO"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(typed)));
    ::SendMessageW(Item(kProgramList), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    ::SendMessageW(Item(kPathEdit), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    ::Sleep(1100);  // a new search
    TypeInto(Item(kProgramList), typed);
    EXPECT_TRUE(WaitFor([&] { return PathBox() == notepad_; })) << "path box: " << testing::PrintToString(PathBox());
    EXPECT_EQ(Selected(kProgramList), notepad);
  }
  // A letter that continues no name leaves the selection where it is.
  TypeInto(Item(kProgramList), L"x");
  ::Sleep(300);
  EXPECT_EQ(Selected(kProgramList), notepad);
  EXPECT_EQ(PathBox(), notepad_);
  EXPECT_TRUE(kelpa_.Running());
}

TEST_F(TypeToFindE2E, HalfWidthKatakanaInTheFolderListSelectTheFolderAndFillItsPrograms) {
  CatalogueRoots roots = ResolveCatalogueRoots();
  List folders = BuildFolderList(roots);
  auto it = std::find(folders.begin(), folders.end(), games_ + L"\\");
  ASSERT_NE(it, folders.end());
  const int index = static_cast<int>(it - folders.begin());
  TypeInto(Item(kFolderList), L"ｹﾞｰﾑｾ");
  ASSERT_TRUE(WaitFor([&] { return PathBox() == games_ + L"\\"; })) << "path box: " << testing::PrintToString(PathBox());
  EXPECT_EQ(Selected(kFolderList), index);
  // As after a click: the program list shows the folder's programs.
  List expected;
  for (const auto& p : BuildProgramList(roots, folders, index)) expected.push_back(ShortenPath(p, 30));
  EXPECT_TRUE(WaitFor([&] { return e2e::ListItems(Item(kProgramList)) == expected; }));
  EXPECT_NE(std::find(expected.begin(), expected.end(), ShortenPath(pinball_, 30)), expected.end());
  EXPECT_EQ(e2e::FocusOf(dlg_), Item(kFolderList));
}

}  // namespace
