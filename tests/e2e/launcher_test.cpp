// End-to-end: the launcher with fixture shortcuts in the prefix's shell folders.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "catalogue/catalogue.h"
#include "kelpa_process.h"
#include "temp_tree.h"
#include "util/environment.h"
#include "util/strings.h"
#include "launch/shortcut.h"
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

std::wstring Marker() {
  wchar_t temp[MAX_PATH]{};
  ::GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"kelpa-e2e-recorder.txt";
}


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

std::wstring TraceFolder() {
  std::wstring temp = GetTempFolder();
  if (!temp.empty() && temp.back() != L'\\') temp += L'\\';
  return temp + L"Fennic.tmp\\_trace_";
}

// The lines of a UTF-16 file after its byte-order mark; one line "<no mark>" without one.
std::vector<std::wstring> Utf16Lines(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0) return {L"<no mark>"};
  std::wstring text((bytes.size() - 2) / 2, L'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                   (static_cast<unsigned char>(bytes[3 + 2 * i]) << 8));
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start) + L"<unterminated>");
  return lines;
}

std::wstring Tabs(std::wstring text) {
  for (auto& c : text)
    if (c == L'\r' || c == L'\n') c = L'\t';
  return text;
}

bool WaitFor(const std::function<bool()>& done, DWORD ms = 10000) {
  DWORD start = ::GetTickCount();
  while (!done()) {
    if (::GetTickCount() - start > ms) return false;
    ::Sleep(50);
  }
  return true;
}

// Fixture shortcuts directly in the user's Programs folder, removed afterwards.
class Launcher : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(com_.ok());
    recorderLnk_ = ProgramsFolder() + L"\\KelpaRecorder.lnk";
    goneLnk_ = ProgramsFolder() + L"\\KelpaGone.lnk";
    ASSERT_TRUE(CreateShortcut(recorderLnk_, Recorder()));
    ASSERT_TRUE(CreateShortcut(goneLnk_, Recorder()));
    ::DeleteFileW(Marker().c_str());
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
    ::DeleteFileW(Marker().c_str());
  }
  HWND Item(int id) const { return ::GetDlgItem(dlg_, id); }
  void Command(int id, WORD code) {
    ::SendMessageW(dlg_, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Item(id)));
  }
  // The program list's index of a path, as the launcher builds the list with nothing selected.
  int ProgramIndex(const std::wstring& path) const {
    CatalogueRoots roots = ResolveCatalogueRoots();
    List programs = BuildProgramList(roots, BuildFolderList(roots), -1);
    auto it = std::find(programs.begin(), programs.end(), path);
    return it == programs.end() ? -1 : static_cast<int>(it - programs.begin());
  }
  // Opens the shortcut whose file was deleted; returns the failure box (null when none came).
  HWND OpenDeletedShortcut() {
    int index = ProgramIndex(goneLnk_);
    if (index < 0 || !::DeleteFileW(goneLnk_.c_str())) return nullptr;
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
  List Shortened(const List& paths) const {
    List out;
    for (const auto& p : paths) out.push_back(ShortenPath(p, 30));
    return out;
  }

  win::CoInit com_;
  KelpaProcess kelpa_;
  HWND dlg_ = nullptr;
  std::wstring recorderLnk_, goneLnk_;
  __time64_t started_ = 0;
  std::wstring traceFile_;
};

TEST_F(Launcher, StartsWithBothListsFilledEmptyPathBoxAndTheFolderListFocused) {
  CatalogueRoots roots = ResolveCatalogueRoots();
  List folders = BuildFolderList(roots);
  EXPECT_EQ(e2e::ListItems(Item(kFolderList)), Shortened(folders));
  EXPECT_EQ(e2e::ListItems(Item(kProgramList)), Shortened(BuildProgramList(roots, folders, -1)));
  EXPECT_EQ(e2e::TextOf(Item(kPathEdit)), L"");
  EXPECT_EQ(e2e::FocusOf(dlg_), Item(kFolderList));
}

TEST_F(Launcher, SelectingAFolderShowsItsPathAndRefillsTheProgramList) {
  CatalogueRoots roots = ResolveCatalogueRoots();
  List folders = BuildFolderList(roots);
  auto it = std::find(folders.begin(), folders.end(), roots.userPrograms);
  ASSERT_NE(it, folders.end());
  int index = static_cast<int>(it - folders.begin());
  ::SendMessageW(Item(kFolderList), LB_SETCURSEL, index, 0);
  Command(kFolderList, LBN_SELCHANGE);
  EXPECT_EQ(e2e::TextOf(Item(kPathEdit)), roots.userPrograms);
  EXPECT_EQ(roots.userPrograms.back(), L'\\');
  EXPECT_EQ(e2e::ListItems(Item(kProgramList)), Shortened(BuildProgramList(roots, folders, index)));
}

TEST_F(Launcher, EnterStartsTheSelectedProgramAndTheDialogStays) {
  int index = ProgramIndex(recorderLnk_);
  ASSERT_GE(index, 0);
  ::SendMessageW(Item(kProgramList), LB_SETCURSEL, index, 0);
  Command(kProgramList, LBN_SELCHANGE);
  EXPECT_EQ(e2e::TextOf(Item(kPathEdit)), recorderLnk_);
  e2e::PressKey(dlg_, VK_RETURN);
  EXPECT_TRUE(WaitFor([] { return ::GetFileAttributesW(Marker().c_str()) != INVALID_FILE_ATTRIBUTES; }))
      << "the program did not run";
  EXPECT_TRUE(kelpa_.Running());
  EXPECT_TRUE(::IsWindowVisible(dlg_));
}

TEST_F(Launcher, EnterWithNothingSelectedDoesNothing) {
  ::SendMessageW(Item(kProgramList), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  e2e::PressKey(dlg_, VK_RETURN);
  ::Sleep(500);
  EXPECT_EQ(::GetFileAttributesW(Marker().c_str()), INVALID_FILE_ATTRIBUTES);
  for (HWND w : kelpa_.TopLevelWindows())
    EXPECT_FALSE(w != dlg_ && ::IsWindowVisible(w) && e2e::ClassOf(w) == L"#32770") << "a message box appeared";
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
  ASSERT_TRUE(WaitFor([&] { return Utf16Lines(traceFile_).size() >= 2; })) << "nothing traced";
  const __time64_t traced = _time64(nullptr);
  ::PostMessageW(dlg_, WM_CLOSE, 0, 0);
  ASSERT_TRUE(kelpa_.WaitForExit());
  if (LocalTime(traced, true) != LocalTime(started_, true)) GTEST_SKIP() << "the hour turned during the test";

  wchar_t login[257]{};
  DWORD size = 257;
  ::GetUserNameW(login, &size);
  wchar_t current[MAX_PATH]{};
  ::GetCurrentDirectoryW(MAX_PATH, current);
  const std::wstring exe = e2e::KelpaExePath();
  const std::wstring record = L"\tKelpa.exe\t---- OK              Button1  [OK]    \t\t\t" + Tabs(FileNotFoundText()) + L"\t\t";
  const std::wstring header = L"\t" + std::wstring(login) + L"\t\t" + GetTempFolder() + L"\t\t" + current + L"\t\t" + exe + L"\t\t";
  // Each line begins with the local time of its writing, within the test's run.
  auto timedAs = [&](const std::wstring& line, const std::wstring& rest) {
    for (__time64_t t = started_; t <= traced; ++t)
      if (line == LocalTime(t, false) + rest) return true;
    return false;
  };
  const List lines = Utf16Lines(traceFile_);
  ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
  EXPECT_TRUE(timedAs(lines[0], header)) << testing::PrintToString(lines[0]) << "\n" << testing::PrintToString(header);
  EXPECT_TRUE(timedAs(lines[1], record)) << testing::PrintToString(lines[1]) << "\n" << testing::PrintToString(record);
  EXPECT_EQ(kelpa_.StandardError(), "");
}

TEST_F(Launcher, APlainFileWhereTheTraceFolderBelongsCostsNoWaiting) {
  const std::wstring folder = TraceFolder();
  testing_support::TempTree::RemoveTree(folder);
  ::DeleteFileW(folder.c_str());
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
  ::DeleteFileW(folder.c_str());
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
  ASSERT_TRUE(second.WaitForExit(15000)) << "the second copy kept running";
  EXPECT_EQ(second.ExitCode(), 0u);
  EXPECT_TRUE(WaitFor([&] { return !::IsIconic(dlg_); })) << "the first copy was not restored";
  EXPECT_TRUE(kelpa_.Running());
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

TEST_F(Launcher, TheDaysWorkFolderHoldsTheListsAsUtf16WithOneByteOrderMark) {
  std::wstring day = GetTempFolder();
  if (!day.empty() && day.back() != L'\\') day += L'\\';
  day += L"Fennic.tmp\\Kelpa\\" + FormatNow(L"%Y%m%d");
  std::filesystem::path folder(day);
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << testing::PrintToString(day);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != L".txt") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
    if (bytes.size() >= 4) {
      EXPECT_NE(bytes.substr(2, 2), std::string("\xFF\xFE", 2)) << "a second mark";
    }
    EXPECT_EQ(bytes.size() % 2, 0u);
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
