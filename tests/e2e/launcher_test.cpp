// End-to-end: the launcher on shell folders of its own with fixture shortcuts.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kelpa_process.h"
#include "launch/shortcut.h"
#include "shell_fixture.h"
#include "temp_tree.h"
#include "win/handles.h"
#include "file_bytes.h"

namespace {

using testing_support::Utf16Lines;

using e2e::KelpaProcess;
using e2e::ShellFolders;
using List = std::vector<std::wstring>;

constexpr int kFolderList = 1000, kProgramList = 1001, kPathEdit = 1003;

using e2e::RecorderPath;
using e2e::RecorderMarker;
using e2e::WaitFor;

// The local time of a moment as the trace log writes it, or its hourly file's stamp.
std::wstring LocalTime(__time64_t t, bool stamp) {
  struct tm tm {};
  _localtime64_s(&tm, &t);
  wchar_t buf[64]{};
  if (stamp)
    swprintf(buf, 64, L"%02d%02d_%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour);
  else
    swprintf(buf, 64, L"%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
             tm.tm_min, tm.tm_sec);
  return buf;
}

using e2e::TraceFolder;

std::wstring Tabs(std::wstring text) {
  for (auto& c : text)
    if (c == L'\r' || c == L'\n') c = L'\t';
  return text;
}

// The launcher on shell folders of the test's own, with these folders and files:
//   up: Beta.lnk, KelpaGone.lnk, KelpaRecorder.lnk, alpha.exe, readme.txt,
//       Zed\deep\Gamma.lnk, apps\App.exe
//   cp: Common.lnk, Tools\Tool.exe
//   ud: Desk.lnk, the folder Games
//   cd and the Quick Launch folder: empty.
// The day's text records are cleared before the program starts.
class Launcher : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(com_.ok());
    ASSERT_TRUE(shell_.Ok()) << "the shell folders could not be redirected";
    recorderLnk_ = ShellFolders::UserPrograms() + L"KelpaRecorder.lnk";
    goneLnk_ = ShellFolders::UserPrograms() + L"KelpaGone.lnk";
    for (const std::wstring& lnk : {recorderLnk_, goneLnk_, shell_.File(L"up\\Beta.lnk"),
                                    shell_.File(L"up\\Zed\\deep\\Gamma.lnk"), shell_.File(L"cp\\Common.lnk"),
                                    shell_.File(L"ud\\Desk.lnk")})
      ASSERT_TRUE(CreateShortcut(lnk, RecorderPath())) << testing::PrintToString(lnk);
    for (const wchar_t* file : {L"up\\alpha.exe", L"up\\readme.txt", L"up\\apps\\App.exe", L"cp\\Tools\\Tool.exe"})
      shell_.File(file);
    shell_.Folder(L"ud\\Games");
    ::DeleteFileW(RecorderMarker().c_str());
    records_ = e2e::DaysRecordFolder();
    for (const auto& name : e2e::FilesIn(records_, L".txt")) ::DeleteFileW((records_ + name).c_str());
    ASSERT_TRUE(e2e::FilesIn(records_, L".txt").empty());
    startedSecond_ = e2e::SecondsOfDay();
    e2e::RemovePlainFileAtTraceFolder();
    // This hour's trace file starts empty: the run's own lines are all it will hold.
    started_ = _time64(nullptr);
    traceFile_ = TraceFolder() + L"\\WC\\" + LocalTime(started_, true) + L".txt";
    ::DeleteFileW(traceFile_.c_str());
    ASSERT_TRUE(kelpa_.Start());
    dlg_ = kelpa_.WaitForWindow();
    ASSERT_NE(dlg_, nullptr);
  }
  void TearDown() override {
    if (kelpa_.Running()) ::PostMessageW(dlg_, WM_CLOSE, 0, 0);
    kelpa_.WaitForExit();
    ::DeleteFileW(recorderLnk_.c_str());
    ::DeleteFileW(goneLnk_.c_str());
    ::DeleteFileW(RecorderMarker().c_str());
  }
  HWND Item(int id) const { return ::GetDlgItem(dlg_, id); }
  void Command(int id, WORD code) {
    ::SendMessageW(dlg_, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Item(id)));
  }
  static int IndexOf(const List& list, const std::wstring& item) {
    auto it = std::find(list.begin(), list.end(), item);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
  }

  // What the fixture made, in ordinal order ("Z" before "a", a folder before its contents).
  static List Folders() {
    const std::wstring r = ShellFolders::kRoot;
    return {ShellFolders::QuickLaunch(), r + L"cd\\", r + L"cp\\", r + L"cp\\Tools\\", r + L"ud\\",
            r + L"ud\\Games\\", r + L"up\\", r + L"up\\Zed\\", r + L"up\\apps\\"};
  }
  // The texts the folder list shows: the paths, but for the Quick Launch root shortened to
  // 30 characters (its drive and first folder, "...", its last folder).
  static List FolderTexts() {
    List texts = Folders();
    texts[0] = L"C:\\ke2e\\...\\Quick Launch\\";
    return texts;
  }
  // Nothing selected: the files directly in both Programs folders.
  static List StartPrograms() {
    const std::wstring r = ShellFolders::kRoot;
    return {r + L"cp\\Common.lnk", r + L"up\\Beta.lnk", r + L"up\\KelpaGone.lnk", r + L"up\\KelpaRecorder.lnk",
            r + L"up\\alpha.exe"};
  }

  // Opens the shortcut whose file was deleted; returns the failure box (null when none came).
  HWND OpenDeletedShortcut() {
    int index = IndexOf(StartPrograms(), goneLnk_);
    // The program may be reading the shortcut for its picture just then, as the shell does,
    // and the file cannot go while it is open: the user's deletion is tried again.
    if (index < 0 || !WaitFor([&] { return ::DeleteFileW(goneLnk_.c_str()) != FALSE; }, 5000)) return nullptr;
    ::SendMessageW(Item(kProgramList), LB_SETCURSEL, index, 0);
    ::PostMessageW(dlg_, WM_COMMAND, MAKEWPARAM(kProgramList, LBN_DBLCLK),
                   reinterpret_cast<LPARAM>(Item(kProgramList)));
    HWND box = nullptr;
    WaitFor([&] {
      for (HWND w : kelpa_.TopLevelWindows())
        if (w != dlg_ && ::IsWindowVisible(w) && e2e::ClassOf(w) == L"#32770") box = w;
      return box != nullptr;
    });
    return box;
  }
  std::wstring FileNotFoundText() const {
    return L"The specified file was not found.\nOperation=\"open\"\nFile=\"\"\nParamaters=\"" + goneLnk_ + L"\"";
  }
  win::CoInit com_;
  ShellFolders shell_;
  KelpaProcess kelpa_;
  HWND dlg_ = nullptr;
  std::wstring recorderLnk_, goneLnk_, records_;
  int startedSecond_ = 0;
  __time64_t started_ = 0;
  std::wstring traceFile_;

  // The lines of the hourly trace files written since the start: this hour's, which started
  // empty, and the next one's when the hour turned meanwhile.
  List TraceLinesSinceStart() const {
    List lines;
    const std::wstring first = LocalTime(started_, true), now = LocalTime(_time64(nullptr), true);
    for (const std::wstring& stamp : first == now ? List{first} : List{first, now}) {
      const std::wstring file = TraceFolder() + L"\\WC\\" + stamp + L".txt";
      if (::GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
      const List more = Utf16Lines(file);
      lines.insert(lines.end(), more.begin(), more.end());
    }
    return lines;
  }
};

TEST_F(Launcher, StartsWithBothListsFilledEmptyPathBoxAndTheFolderListFocused) {
  EXPECT_EQ(e2e::ListItems(Item(kFolderList)), FolderTexts());
  EXPECT_EQ(e2e::ListItems(Item(kProgramList)), StartPrograms());
  EXPECT_EQ(e2e::TextOf(Item(kPathEdit)), L"");
  EXPECT_EQ(e2e::FocusOf(dlg_), Item(kFolderList));
}

TEST_F(Launcher, SelectingAFolderShowsItsPathAndRefillsTheProgramList) {
  const std::wstring r = ShellFolders::kRoot;
  const struct {
    std::wstring folder;
    List programs;
  } cases[] = {
      // Any entry but the first: every program at any depth, files of sub-folders interleaved by path.
      {ShellFolders::UserPrograms(),
       {r + L"up\\Beta.lnk", r + L"up\\KelpaGone.lnk", r + L"up\\KelpaRecorder.lnk", r + L"up\\Zed\\deep\\Gamma.lnk",
        r + L"up\\alpha.exe", r + L"up\\apps\\App.exe"}},
      {r + L"up\\Zed\\", {r + L"up\\Zed\\deep\\Gamma.lnk"}},
      {ShellFolders::UserDesktop(), {r + L"ud\\Desk.lnk"}},
      {ShellFolders::CommonDesktop(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.folder));
    const int index = IndexOf(Folders(), c.folder);
    ASSERT_GT(index, 0);
    ::SendMessageW(Item(kFolderList), LB_SETCURSEL, index, 0);
    Command(kFolderList, LBN_SELCHANGE);
    EXPECT_EQ(e2e::TextOf(Item(kPathEdit)), c.folder);
    EXPECT_EQ(e2e::ListItems(Item(kProgramList)), c.programs);
  }
}

// The folder list's focus gain shows what is on disk: the lists follow it behind the window,
// and the focus fills the program list from what they found.
TEST_F(Launcher, AFocusGainShowsTheProgramsOnDisk) {
  const std::wstring added = std::wstring(ShellFolders::kRoot) + L"up\\Added.exe";
  {
    HANDLE file = ::CreateFileW(added.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ::CloseHandle(file);
  }
  List expected = StartPrograms();
  expected.insert(expected.begin() + 1, added);  // "Added.exe" sorts before "Beta.lnk"
  Command(kFolderList, LBN_SETFOCUS);
  EXPECT_TRUE(WaitFor([&] { return e2e::ListItems(Item(kProgramList)) == expected; }))
      << testing::PrintToString(e2e::ListItems(Item(kProgramList)));
  ::DeleteFileW(added.c_str());
}

TEST_F(Launcher, TheDaysRecordsHoldTheListsOfThisRun) {
  // The folder list is written first, the program list after it; within one second the
  // later replaces the earlier. The last record is the program list.
  const std::string programs = e2e::RecordOf(StartPrograms()), folders = e2e::RecordOf(Folders());
  std::wstring last;
  ASSERT_TRUE(WaitFor([&] {
    List names = e2e::FilesIn(records_, L".txt");
    if (names.empty()) return false;
    last = *std::max_element(names.begin(), names.end());
    return e2e::ReadBytes(records_ + last) == programs;
  })) << "no record of the program list in " << testing::PrintToString(records_);
  const int now = e2e::SecondsOfDay();
  for (const auto& name : e2e::FilesIn(records_, L".txt")) {
    SCOPED_TRACE(testing::PrintToString(name));
    ASSERT_EQ(name.size(), 10u);  // HHMMSS.txt
    const int at = std::stoi(name.substr(0, 2)) * 3600 + std::stoi(name.substr(2, 2)) * 60 + std::stoi(name.substr(4, 2));
    EXPECT_GE(at, startedSecond_);
    EXPECT_LE(at, now);
    const std::string bytes = e2e::ReadBytes(records_ + name);
    EXPECT_TRUE(bytes == programs || bytes == folders) << "a record of neither list";
  }
}

TEST_F(Launcher, EnterStartsTheSelectedProgramAndTheDialogStays) {
  int index = IndexOf(StartPrograms(), recorderLnk_);
  ASSERT_GE(index, 0);
  ::SendMessageW(Item(kProgramList), LB_SETCURSEL, index, 0);
  Command(kProgramList, LBN_SELCHANGE);
  EXPECT_EQ(e2e::TextOf(Item(kPathEdit)), recorderLnk_);
  e2e::PressKey(dlg_, VK_RETURN);
  EXPECT_TRUE(WaitFor([] { return ::GetFileAttributesW(RecorderMarker().c_str()) != INVALID_FILE_ATTRIBUTES; }))
      << "the program did not run";
  EXPECT_TRUE(kelpa_.Running());
  EXPECT_TRUE(::IsWindowVisible(dlg_));
}

TEST_F(Launcher, EnterWithNothingSelectedDoesNothing) {
  const int recorder = IndexOf(StartPrograms(), recorderLnk_);
  ASSERT_GE(recorder, 0);
  ::SendMessageW(Item(kProgramList), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  e2e::PressKey(dlg_, VK_RETURN);
  // Posted after the key, so handled after it: once the selection shows, the Enter was handled.
  ::PostMessageW(Item(kProgramList), LB_SETCURSEL, recorder, 0);
  ASSERT_TRUE(WaitFor([&] { return ::SendMessageW(Item(kProgramList), LB_GETCURSEL, 0, 0) == recorder; }));
  for (HWND w : kelpa_.TopLevelWindows())
    EXPECT_FALSE(w != dlg_ && ::IsWindowVisible(w) && e2e::ClassOf(w) == L"#32770") << "a message box appeared";
  // A known start after it: the recorder appends, so a start by the first Enter would show twice.
  Command(kProgramList, LBN_SELCHANGE);
  e2e::PressKey(dlg_, VK_RETURN);
  ASSERT_TRUE(WaitFor([] { return !e2e::ReadRecorderMarker().empty(); })) << "the selected program did not run";
  EXPECT_TRUE(kelpa_.WaitForItsChildrenToEnd());
  EXPECT_EQ(e2e::ReadRecorderMarker(), L"ran ");
  EXPECT_TRUE(kelpa_.Running());
}

TEST_F(Launcher, DeletedShortcutShowsTheFileNotFoundMessage) {
  HWND box = OpenDeletedShortcut();
  ASSERT_NE(box, nullptr) << "no message box";
  std::wstring text = e2e::TextOf(::GetDlgItem(box, 0xFFFF));
  EXPECT_EQ(text, FileNotFoundText());
  EXPECT_EQ(e2e::TextOf(box), L"Kelpa");
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(WaitFor([&] { return !::IsWindow(box); }));
  EXPECT_TRUE(kelpa_.Running());
}

TEST_F(Launcher, TheFailureBoxClosedWithOkIsTheOneRecordInTheHoursTraceFileAndNotOnStandardError) {
  HWND box = OpenDeletedShortcut();
  ASSERT_NE(box, nullptr) << "no message box";
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitFor([&] { return TraceLinesSinceStart().size() >= 2; })) << "nothing traced";
  const __time64_t traced = _time64(nullptr);
  ::PostMessageW(dlg_, WM_CLOSE, 0, 0);
  ASSERT_TRUE(kelpa_.WaitForExit());

  wchar_t login[257]{};
  DWORD size = 257;
  ::GetUserNameW(login, &size);
  wchar_t current[MAX_PATH]{};
  ::GetCurrentDirectoryW(MAX_PATH, current);
  const std::wstring exe = e2e::KelpaExePath();
  const std::wstring record = L"\tKelpa.exe\t---- OK              Button1  [OK]    \t\t\t" + Tabs(FileNotFoundText()) + L"\t\t";
  const std::wstring header = L"\t" + std::wstring(login) + L"\t\t" + e2e::TempFolder() + L"\t\t" + current + L"\t\t" + exe + L"\t\t";
  // Each line begins with the local time of its writing, within the test's run.
  auto timedAs = [&](const std::wstring& line, const std::wstring& rest) {
    for (__time64_t t = started_; t <= traced; ++t)
      if (line == LocalTime(t, false) + rest) return true;
    return false;
  };
  const List lines = TraceLinesSinceStart();
  ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
  EXPECT_TRUE(timedAs(lines[0], header)) << testing::PrintToString(lines[0]) << "\n" << testing::PrintToString(header);
  EXPECT_TRUE(timedAs(lines[1], record)) << testing::PrintToString(lines[1]) << "\n" << testing::PrintToString(record);
  EXPECT_EQ(kelpa_.StandardError(), "");
}

TEST_F(Launcher, APlainFileWhereTheTraceFolderBelongsCostsNoWaiting) {
  const std::wstring folder = TraceFolder();
  testing_support::TempTree::RemoveTree(folder);
  ::DeleteFileW(folder.c_str());
  struct PlainFileGoes {
    ~PlainFileGoes() { e2e::RemovePlainFileAtTraceFolder(); }
  } afterwards;
  {
    std::ofstream plain(std::filesystem::path(folder), std::ios::binary);
    plain << "not a folder";
  }
  ASSERT_FALSE(std::filesystem::is_directory(std::filesystem::path(folder)));
  HWND box = OpenDeletedShortcut();
  EXPECT_NE(box, nullptr) << "no message box";
  if (box) ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(WaitFor([&] { return box == nullptr || !::IsWindow(box); }, 5000));
  // The dialog answers at once, and the program ends when asked.
  DWORD_PTR answer = 0;
  EXPECT_NE(::SendMessageTimeoutW(dlg_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer), 0);
  ::PostMessageW(dlg_, WM_CLOSE, 0, 0);
  EXPECT_TRUE(kelpa_.WaitForExit(5000)) << "the program hangs";
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(folder)));
}

TEST_F(Launcher, WideningByAHundredPixelsWidensTheRightListAndPathBoxOnly) {
  auto width = [](HWND w) {
    RECT r{};
    ::GetWindowRect(w, &r);
    return r.right - r.left;
  };
  int folders = width(Item(kFolderList)), programs = width(Item(kProgramList)), path = width(Item(kPathEdit));
  RECT r{};
  ::GetWindowRect(dlg_, &r);
  ::SetWindowPos(dlg_, nullptr, 0, 0, r.right - r.left + 100, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(width(Item(kFolderList)), folders);
  EXPECT_EQ(width(Item(kProgramList)), programs + 100);
  EXPECT_EQ(width(Item(kPathEdit)), path + 100);
}

TEST_F(Launcher, SecondStartBringsTheFirstBackAndEndsWithoutAWindow) {
  ::ShowWindow(dlg_, SW_MINIMIZE);
  ASSERT_TRUE(WaitFor([&] { return ::IsIconic(dlg_) != FALSE; }));
  KelpaProcess second;
  ASSERT_TRUE(second.Start());
  // Watched until it ends: any visible window of its own, a dialog or a message box, counts.
  std::vector<std::wstring> shown;
  const DWORD start = ::GetTickCount();
  while (second.Running() && ::GetTickCount() - start < 15000) {
    for (HWND w : second.TopLevelWindows())
      if (::IsWindowVisible(w)) shown.push_back(e2e::ClassOf(w) + L" \"" + e2e::TextOf(w) + L"\"");
    ::Sleep(5);
  }
  ASSERT_TRUE(second.WaitForExit(1000)) << "the second copy kept running";
  EXPECT_EQ(second.ExitCode(), 0u);
  EXPECT_TRUE(shown.empty()) << "the second copy showed " << testing::PrintToString(shown.front());
  EXPECT_TRUE(WaitFor([&] { return !::IsIconic(dlg_); })) << "the first copy was not restored";
  EXPECT_TRUE(kelpa_.Running());
  int dialogs = 0;
  for (HWND w = ::FindWindowW(nullptr, L"Kelpa menu"); w; w = ::FindWindowExW(nullptr, w, nullptr, L"Kelpa menu"))
    dialogs += ::IsWindowVisible(w) ? 1 : 0;
  EXPECT_EQ(dialogs, 1);
}

TEST_F(Launcher, ACopyInAnotherFolderRunsBesideTheFirst) {
  wchar_t temp[MAX_PATH]{};
  ::GetTempPathW(MAX_PATH, temp);
  std::wstring folder = std::wstring(temp) + L"kelpa-e2e-copy";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  std::wstring copy = folder + L"\\Kelpa.exe";
  ASSERT_TRUE(::CopyFileW(e2e::KelpaExePath().c_str(), copy.c_str(), FALSE));
  {
    KelpaProcess other;
    ASSERT_TRUE(other.Start(copy));
    HWND otherDlg = other.WaitForWindow();
    EXPECT_NE(otherDlg, nullptr);
    EXPECT_TRUE(kelpa_.Running());
    if (otherDlg) ::PostMessageW(otherDlg, WM_CLOSE, 0, 0);
    EXPECT_TRUE(other.WaitForExit());
  }
  ::DeleteFileW(copy.c_str());
  ::RemoveDirectoryW(folder.c_str());
}

}  // namespace
