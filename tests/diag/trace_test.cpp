/*
 * Tests the trace log under a private temporary folder and a fake clock. Trace is expected to
 * write UTF-16 lines into one file per hour under Fennic.tmp\_trace_\WC, opening with a byte order
 * mark and a header line. Local formats expected times with the C run-time, and OldFile plants
 * files aged through SetModified. Other cases cover FlattenBreaks, MessageBoxRecord, and
 * MessageBoxLog logging rather than showing a box. They also check old-file marking on the first
 * write with deletion at exit, PurgeOldFiles, an unwritable folder, and a library whose Trace
 * writes nothing.
 */
#include "diag/trace.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "scoped_override.h"
#include "file_bytes.h"
#include "temp_tree.h"
#include "util/delete_at_exit.h"
#include "util/environment.h"
#include "win/window.h"

namespace {

using testing_support::ReadBytes;
using testing_support::Utf16Lines;

using namespace std::string_literals;
using testing_support::FakeClock;
using testing_support::FreshProcessState;
using testing_support::ScopedOverride;
using testing_support::TempTree;

constexpr int64_t kDay = 86400;
constexpr int64_t kNow = 1'655'294'400;  // mid-June, mid-day: a year on names the same hour

// Local time of a moment, formatted here rather than by the program's own helpers.
std::wstring Local(int64_t seconds, bool stamp) {
  // stamp gives MMDD_HH, the hour file's name, which has no year. Otherwise the result is the date
  // and time that open each expected line.
  __time64_t t = seconds;
  struct tm tm {};
  _localtime64_s(&tm, &t);
  wchar_t buf[64]{};
  if (stamp)
    std::swprintf(buf, 64, L"%02d%02d_%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour);
  else
    std::swprintf(buf, 64, L"%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min, tm.tm_sec);
  return buf;
}

// This is the test program's own module path, expected in the header line.
std::wstring ProgramFile() {
  wchar_t path[MAX_PATH]{};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

std::wstring ProgramName() {
  const std::wstring path = ProgramFile();
  // The file name after the last backslash is what each event line carries as the program.
  return path.substr(path.rfind(L'\\') + 1);
}

void SetModified(const std::wstring& path, int64_t seconds) {
  HANDLE h = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ULARGE_INTEGER u;
  // FILETIME counts 100 ns ticks from 1601, so Unix seconds are shifted by the seconds between
  // 1601 and 1970, then scaled by ten million.
  u.QuadPart = static_cast<ULONGLONG>(seconds + 11644473600LL) * 10000000ULL;
  FILETIME ft{u.LowPart, u.HighPart};
  EXPECT_TRUE(::SetFileTime(h, nullptr, nullptr, &ft));
  ::CloseHandle(h);
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A private temporary folder and clock, and a process that has not written its log yet.
class TraceLog : public testing::Test {
 protected:
  // These are the trace folders under the overridden temp path; hour files go in the WC subfolder.
  std::wstring TraceFolder() const { return tree_.Root() + L"\\Fennic.tmp\\_trace_\\"; }
  std::wstring HourFolder() const { return TraceFolder() + L"WC\\"; }
  std::wstring HourFile(int64_t seconds) const { return HourFolder() + Local(seconds, true) + L".txt"; }
  // An old file of the given age, made in one of the trace folders.
  std::wstring OldFile(const std::wstring& path, int64_t age, bool readOnly = false) const {
    // OldFile takes an absolute path inside the tree and drops the root and its separator, giving
    // the relative path the tree helpers take. Ages count back from the fake clock, not the real
    // one.
    const std::wstring relative = path.substr(tree_.Root().size() + 1);
    tree_.File(relative, "old");
    SetModified(path, clock_.Seconds() - age);
    if (readOnly) ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
    return path;
  }

  TempTree tree_;
  FreshProcessState fresh_;
  ScopedOverride<TempPathSource> temp_{&SetTempPathSource, [this] { return tree_.Root() + L"\\"; }};
  // The clock starts at kNow, so the first write opens the file named by HourFile(kNow).
  FakeClock clock_{kNow};
};

// Breaks in the event text arrive as tabs, so each event stays one line. The header fields are
// separated by doubled tabs.
TEST_F(TraceLog, ANewHoursFileStartsWithTheMarkAndTheHeaderThenEachEventIsOneLine) {
  ASSERT_TRUE(Trace(L"first\r\nsecond"));
  clock_.AdvanceSeconds(7);
  ASSERT_TRUE(Trace(L"third \x65E5\x672C\ttab"));

  const std::string bytes = ReadBytes(HourFile(kNow));
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  // The second Trace appends to the same file without a second mark.
  EXPECT_NE(bytes.substr(2, 2), "\xFF\xFE") << "a second mark";
  wchar_t login[257]{};
  DWORD size = 257;
  ::GetUserNameW(login, &size);
  wchar_t current[MAX_PATH]{};
  ::GetCurrentDirectoryW(MAX_PATH, current);
  const std::vector<std::wstring> expected = {
      Local(kNow, false) + L"\t" + login + L"\t\t" + GetTempFolder() + L"\t\t" + current + L"\t\t" + ProgramFile() +
          L"\t\t",
      Local(kNow, false) + L"\t" + ProgramName() + L"\tfirst\t\tsecond",
      Local(kNow + 7, false) + L"\t" + ProgramName() + L"\tthird \x65E5\x672C\ttab",
  };
  EXPECT_EQ(Utf16Lines(HourFile(kNow)), expected);
  EXPECT_EQ(GetTempFolder(), tree_.Root() + L"\\");
}

TEST_F(TraceLog, EachHourHasItsOwnFileWithoutTheYearInItsName) {
  ASSERT_TRUE(Trace(L"nine"));
  clock_.AdvanceSeconds(3600);
  ASSERT_TRUE(Trace(L"ten"));
  clock_.AdvanceSeconds(365 * kDay);  // a year on: the same day and hour names the same file
  ASSERT_EQ(HourFile(kNow + 3600), HourFile(kNow + 3600 + 365 * kDay));
  ASSERT_TRUE(Trace(L"next year"));
  const auto nine = Utf16Lines(HourFile(kNow)), ten = Utf16Lines(HourFile(kNow + 3600));
  // The nine file holds the header and one event. The ten file holds the header, the ten event and
  // the next-year event, appended to the same-named file.
  ASSERT_EQ(nine.size(), 2u);
  ASSERT_EQ(ten.size(), 3u);
  EXPECT_EQ(nine[1], Local(kNow, false) + L"\t" + ProgramName() + L"\tnine");
  EXPECT_EQ(ten[2], Local(kNow + 3600 + 365 * kDay, false) + L"\t" + ProgramName() + L"\tnext year");
}

// A lone \r or \n each becomes one tab, so \r\n becomes two and the length never changes.
TEST(FlattenBreaks, TurnsEveryCarriageReturnAndLineFeedIntoATabAndNothingElse) {
  EXPECT_EQ(FlattenBreaks(L"a\r\nb\rc\nd\te \x65E5"), L"a\t\tb\tc\td\te \x65E5");
  EXPECT_EQ(FlattenBreaks(L"\r\n\r\n"), L"\t\t\t\t");
  EXPECT_EQ(FlattenBreaks(L""), L"");
}

TEST(MessageBoxRecord, NamesTheButtonThatClosedTheBoxWithTheLabelsOfTheTable) {
  // The record opens with a fixed OK/Button1 prefix and the closing button's label, then the
  // message between \r\n breaks, flattened here to tabs.
  EXPECT_EQ(FlattenBreaks(MessageBoxRecord(1, L"Hello")), L"---- OK              Button1  [OK]    \t\t\tHello\t\t");
  // Results 1 to 7 name their buttons. Any other value, such as 0, 8 or -1, gives the Bug...
  // label.
  const std::pair<int, const wchar_t*> labels[] = {
      {1, L"[OK]    \t"},  {2, L"[CANCEL]\t"}, {3, L"[Abort] \t"}, {4, L"[Retry] \t"}, {5, L"[Innore]\t"},
      {6, L"[Yes]   \t"},  {7, L"[No]    \t"}, {0, L"Bug...  \t"}, {8, L"Bug...  \t"}, {-1, L"Bug...  \t"},
  };
  for (const auto& [result, label] : labels)
    EXPECT_EQ(MessageBoxRecord(result, L"m"), L"---- OK              Button1  " + std::wstring(label) + L"\r\nm\r\n")
        << result;
}

TEST_F(TraceLog, AMessageBoxBeforeTheMainWindowExistsShowsNothingAnswersOneAndIsLogged) {
  // With no main window, nothing is shown and the answer is 1, the OK result. The header and one
  // flattened record line are logged.
  EXPECT_EQ(MessageBoxLog(L"No window\nyet"), 1);
  const auto lines = Utf16Lines(HourFile(kNow));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1],
            Local(kNow, false) + L"\t" + ProgramName() + L"\t---- OK              Button1  [OK]    \t\t\tNo window\tyet\t\t");
}

// Only the first write marks files. A file is marked if it is ten or more days old, writable and
// ends in .txt, in either trace folder. old9 misses by one second, and later.txt appears after the
// marking. The hour files this run writes to are kept and appended to, even though they are a year
// old.
TEST_F(TraceLog, TheFirstWriteMarksTenDayOldWritableFilesAndNeverTheFilesTheRunWritesTo) {
  const std::wstring tenDays = OldFile(HourFolder() + L"old10.txt", 10 * kDay);
  const std::wstring almost = OldFile(HourFolder() + L"old9.txt", 10 * kDay - 1);
  const std::wstring readOnly = OldFile(HourFolder() + L"readonly.txt", 30 * kDay, true);
  const std::wstring otherKind = OldFile(HourFolder() + L"old.log", 30 * kDay);
  const std::wstring top = OldFile(TraceFolder() + L"top.txt", 20 * kDay);
  // This hour's name and the next hour's, left from a year ago.
  const std::wstring thisHour = OldFile(HourFile(kNow), 365 * kDay);
  const std::wstring nextHour = OldFile(HourFile(kNow + 3600), 365 * kDay - 3600);

  ASSERT_TRUE(Trace(L"now"));
  // This file is made after the first write, so no later write looks at it again, despite its
  // forty days.
  const std::wstring later = OldFile(HourFolder() + L"later.txt", 40 * kDay);  // after the first write
  clock_.AdvanceSeconds(3600);
  ASSERT_TRUE(Trace(L"an hour on"));
  OldTraceFiles().DeleteAll();  // what the program's end does

  EXPECT_FALSE(Exists(tenDays));
  EXPECT_FALSE(Exists(top));
  for (const auto& kept : {almost, readOnly, otherKind, later, thisHour, nextHour}) EXPECT_TRUE(Exists(kept)) << kept;
  EXPECT_EQ(ReadBytes(thisHour).substr(0, 3), "old") << "the run appends to the old file";
  // These are the UTF-16 little-endian bytes of now: each ASCII letter followed by a zero byte.
  EXPECT_NE(ReadBytes(thisHour).find(std::string("n\0o\0w\0", 6)), std::string::npos);
  EXPECT_NE(ReadBytes(nextHour).find(std::string("o\0n\0", 4)), std::string::npos);
}

// The folder is shared: a marked file that another program wrote to after this run marked it
// is young again and stays; the others go, also when the session's end does the exit work.
TEST_F(TraceLog, AMarkedFileWrittenToSinceItWasMarkedStaysAtExit) {
  const std::wstring untouched = OldFile(HourFolder() + L"old20.txt", 20 * kDay);
  const std::wstring appended = OldFile(HourFolder() + L"old30.txt", 30 * kDay);
  const std::wstring touched = OldFile(HourFolder() + L"old40.txt", 40 * kDay);
  ASSERT_TRUE(Trace(L"first"));
  // The three planted files are marked at the first write.
  ASSERT_EQ(OldTraceFiles().Paths().size(), 3u);
  {
    // Another program appends a line: the system stamps the file with the real time.
    HANDLE h = ::CreateFileW(appended.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(h, "line", 4, &written, nullptr);
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    ::SetFileTime(h, nullptr, nullptr, &now);
    ::CloseHandle(h);
  }
  // Dated nine days before the fake clock, the file is young again by the run's reckoning, so it
  // is not deleted.
  SetModified(touched, kNow - 9 * kDay);  // written to nine days before this run's clock
  RunExitLists();  // what the end of the session does
  EXPECT_FALSE(Exists(untouched));
  EXPECT_TRUE(Exists(appended));
  EXPECT_TRUE(Exists(touched));
  // Running the exit lists empties the marked list.
  EXPECT_TRUE(OldTraceFiles().Paths().empty());
}

// A log viewer keeps the hour's file open for reading while others write to it.
TEST_F(TraceLog, TheHoursFileHeldOpenByAReaderTakesTheLine) {
  ASSERT_TRUE(Trace(L"before"));
  HANDLE reader = ::CreateFileW(HourFile(kNow).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // The reader's sharing flags allow writing, so the trace must still succeed while the file is
  // open.
  EXPECT_TRUE(Trace(L"while read"));
  ::CloseHandle(reader);
  const auto lines = Utf16Lines(HourFile(kNow));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[2].find(L"\twhile read"), std::wstring::npos);
}

// The window is a popup created without WS_VISIBLE: a main window that exists but is not shown.
class HiddenHost : public win::Window {
 public:
  HiddenHost() { hwnd_ = ::CreateWindowExW(0, L"STATIC", L"hidden", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr); }
  ~HiddenHost() override { ::DestroyWindow(hwnd_); }
};

class TestApp : public win::App {
 public:
  // Returning FALSE leaves the app unstarted; the case needs only SetMainWindow.
  BOOL InitInstance() override { return FALSE; }
};

// A box owned by a main window that is not shown yet would hold start-up: only the log.
// A box that does appear is answered with Cancel by a watcher, so the case ends either way.
TEST_F(TraceLog, AMessageBoxWhileTheMainWindowIsHiddenShowsNothingAndIsLogged) {
  TestApp app;
  HiddenHost host;
  ASSERT_NE(host.Hwnd(), nullptr);
  app.SetMainWindow(&host);
  std::atomic<bool> done{false}, boxSeen{false};
  const HWND owner = host.Hwnd();
  // #32770 is the dialog class a message box uses. Any such window owned by the host is answered
  // with Cancel, so a wrongly shown box cannot hang the case.
  std::thread watcher([&] {
    while (!done) {
      HWND box = ::FindWindowExW(nullptr, nullptr, L"#32770", nullptr);
      for (; box; box = ::FindWindowExW(nullptr, box, L"#32770", nullptr)) {
        if (::GetWindow(box, GW_OWNER) != owner) continue;
        boxSeen = true;
        ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
      }
      ::Sleep(20);
    }
  });
  const int result = MessageBoxLog(L"not yet visible");
  // The watcher is stopped before checking. The main window is cleared so the app keeps no pointer
  // to the host, which is destroyed at the end of the scope.
  done = true;
  watcher.join();
  app.SetMainWindow(nullptr);
  EXPECT_FALSE(boxSeen);
  EXPECT_EQ(result, 1);
  const auto lines = Utf16Lines(HourFile(kNow));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find(L"[OK]    \t\t\tnot yet visible"), std::wstring::npos);
}

TEST_F(TraceLog, PurgeOldFilesMarksByAgeTitleAndExtensionAndLeavesReadOnlyFiles) {
  const std::wstring folder = tree_.Folder(L"logs");
  // Each file is named app_ plus its age in days. otherTitle has another title and must never
  // match.
  const std::wstring eight = OldFile(folder + L"app_8.log", 8 * kDay);
  const std::wstring exact = OldFile(folder + L"app_7.log", 7 * kDay);
  const std::wstring readOnly = OldFile(folder + L"app_30.log", 30 * kDay, true);
  const std::wstring fresh = OldFile(folder + L"app_1.log", 1 * kDay);
  const std::wstring otherTitle = OldFile(folder + L"other.log", 30 * kDay);

  // At 30 days nothing qualifies, since the 30-day file is read-only, and the answer is true. At 7
  // days both app_8 and the exactly-7-day app_7 are marked, and the answer is false.
  EXPECT_TRUE(PurgeOldFiles(folder + L"app.log", 30));
  EXPECT_TRUE(OldTraceFiles().Paths().empty());
  EXPECT_FALSE(PurgeOldFiles(folder + L"app.log", 7));
  std::vector<std::wstring> marked = OldTraceFiles().Paths();
  std::sort(marked.begin(), marked.end());
  EXPECT_EQ(marked, (std::vector<std::wstring>{exact, eight}));
  OldTraceFiles().DeleteAll();
  EXPECT_FALSE(Exists(eight));
  for (const auto& kept : {readOnly, fresh, otherTitle}) EXPECT_TRUE(Exists(kept)) << kept;
}

TEST_F(TraceLog, AnUnwritableTraceFolderMakesTraceFailAndTheCallerGoesOn) {
  // A plain file holds the trace folder's name, so the folder cannot be made there.
  tree_.File(L"Fennic.tmp\\_trace_", "a plain file where the folder belongs");
  EXPECT_FALSE(Trace(L"lost"));
  // The box is still answered with 1, and the blocking file's bytes must be left untouched.
  EXPECT_EQ(MessageBoxLog(L"still answered"), 1);
  EXPECT_EQ(ReadBytes(tree_.Path(L"Fennic.tmp\\_trace_")), "a plain file where the folder belongs");
}

// The library built from the same code (trace_library.dll beside this program).
TEST_F(TraceLog, InsideALibraryModuleTraceWritesNothing) {
  const std::wstring program = ProgramFile();
  // The library is loaded from the test program's own folder.
  HMODULE library = ::LoadLibraryW((program.substr(0, program.rfind(L'\\') + 1) + L"trace_library.dll").c_str());
  ASSERT_NE(library, nullptr) << ::GetLastError();
  using TraceFn = int (*)(const wchar_t*, const wchar_t*);
  auto traceInLibrary = reinterpret_cast<TraceFn>(reinterpret_cast<void*>(::GetProcAddress(library, "TraceInLibrary")));
  ASSERT_NE(traceInLibrary, nullptr);
  const std::wstring folder = tree_.Folder(L"library");
  // The library call returns 0 and creates no WC folder under the folder it was given.
  EXPECT_EQ(traceInLibrary(folder.c_str(), L"from the library"), 0);
  EXPECT_FALSE(Exists(folder + L"Fennic.tmp\\_trace_\\WC"));
  ::FreeLibrary(library);
  // After the library has run, the program's own Trace must still write.
  EXPECT_TRUE(Trace(L"from the program"));
}

}  // namespace
