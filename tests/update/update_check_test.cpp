// The daily check's decisions, in-process: the test's own clock, settings root, temporary
// folder and transfer, and the stand-ins for "where" and "fc".
#include "update/update_check.h"

#include <gtest/gtest.h>

#include "file_bytes.h"
#include "scoped_override.h"
#include "settings/ri_store.h"
#include "standins.h"
#include "temp_tree.h"
#include "update/download.h"
#include "update/local_names.h"
#include "util/encoded_file.h"
#include "util/environment.h"
#include "util/file_system.h"
#include "util/folder_listing.h"
#include "util/stop_signal.h"
#include "util/strings.h"
#include "util/text_file.h"
#include "util/system.h"
#include "util/work_folder.h"

namespace {

void SetModifyTime(const std::wstring& path, int64_t seconds) {
  HANDLE h = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << testing::PrintToString(path);
  ULARGE_INTEGER t;
  t.QuadPart = (static_cast<ULONGLONG>(seconds) + 11644473600ULL) * 10000000ULL;
  FILETIME time{t.LowPart, t.HighPart};
  ::SetFileTime(h, nullptr, nullptr, &time);
  ::CloseHandle(h);
}

using testing_support::FakeClock;
using testing_support::FreshProcessState;
using testing_support::ScopedOverride;
using testing_support::StandinsOnPath;
using testing_support::TempTree;

class UpdateCheckTest : public ::testing::Test {
 protected:
  HttpTransferFunction Serve() {
    return [this](const UrlParts& parts, const std::wstring&, const std::wstring& file, const TransferLimits&) {
      ++transfers_;
      if (failing_ || parts.secure) return TransferResult{TransferStatus::NotSent, L""};
      testing_support::WriteBytes(file, page_);
      return TransferResult{TransferStatus::Done, L""};
    };
  }
  void SetServer(const wchar_t* server, const wchar_t* path) {
    RI_env(L"Tool").SetText(L"IR_update", L"server_name", server);
    RI_env(L"Tool").SetText(L"IR_update", L"path_name", path);
  }
  void NextDay() { clock_.AdvanceSeconds(24 * 3600); }

  TempTree tree_;
  ScopedOverride<std::wstring> docs_{SetCommonDocumentsOverride, tree_.Root()};
  ScopedOverride<TempPathSource> temp_{SetTempPathSource, [root = tree_.Root()] { return root + L"\\"; }};
  FreshProcessState fresh_;
  // Files get the system's time; the check's clock is a day ahead of them as the test moves it.
  FakeClock clock_{_time64(nullptr)};
  ScopedOverride<HttpTransferFunction> transfer_{SetHttpTransfer, Serve()};
  std::string page_ = "<div>one</div>";
  bool failing_ = false;
  int transfers_ = 0;
};

TEST_F(UpdateCheckTest, PageAddressFromTheStoreWithSlashesOrBackslashes) {
  EXPECT_EQ(UpdatePageAddress(), L"//kelpa.example/Fennic/download/");
  SetServer(L"a.b\\", L"\\Fennic\\download\\");
  EXPECT_EQ(UpdatePageAddress(), L"//a.b/Fennic/download/");
  SetServer(L"a.b/", L"/Fennic/download/");
  EXPECT_EQ(UpdatePageAddress(), L"//a.b/Fennic/download/");
  SetServer(L"a.b", L"x/page.htm");
  EXPECT_EQ(UpdatePageAddress(), L"//a.b/x/page.htm");
}

TEST_F(UpdateCheckTest, QuickComparisonIgnoresEmptyLinesAndHttpsAgainstHttp) {
  EXPECT_TRUE(SamePage(L"a\r\nhttps://x\r\n", L"\r\na\r\n\r\nhttp://x"));
  EXPECT_FALSE(SamePage(L"a\r\nb", L"a b"));
  EXPECT_FALSE(SamePage(L"<a>x</a><b>", L"<a>x</a>\r\n<b>"));
}

TEST_F(UpdateCheckTest, OncePerDayCountingChangesButNotFailures) {
  StandinsOnPath standins;
  SetServer(L"a.b", L"Fennic/download/");
  const std::wstring address = UpdatePageAddress();
  EXPECT_FALSE(UpdateCheck());  // first: "new"
  EXPECT_EQ(transfers_, 2);     // the secure attempt, then the plain one
  EXPECT_EQ(UpdateCount(), 3);
  EXPECT_FALSE(UpdateCheck());  // same day: nothing asked
  EXPECT_EQ(transfers_, 2);

  NextDay();
  page_ = "<div>two</div>";
  EXPECT_TRUE(UpdateCheck());
  EXPECT_EQ(UpdateCount(), 4);

  // A fetch that brings nothing is no change and keeps the copy it would have compared with.
  NextDay();
  failing_ = true;
  EXPECT_FALSE(UpdateCheck());
  EXPECT_EQ(UpdateCount(), 4);
  EXPECT_EQ(ReadTextFile(CachePath(address)), L"<div>two</div>");
  EXPECT_EQ(ReadTextFile(ReplaceExtension(CachePath(address), L"txt")).substr(0, address.size()), address);

  // The next good fetch compares with that copy.
  failing_ = false;
  page_ = "<div>two</div>\r\n";
  EXPECT_FALSE(UpdateCheck());
  EXPECT_EQ(UpdateCount(), 4);
}

TEST_F(UpdateCheckTest, NothingConfiguredAsksNobodyAndWritesNothing) {
  for (const wchar_t* server : {static_cast<const wchar_t*>(nullptr), L"", L"  "}) {
    if (server) RI_env(L"Tool").SetText(L"IR_update", L"server_name", server);
    EXPECT_FALSE(UpdateCheck());
    EXPECT_EQ(transfers_, 0);
    EXPECT_FALSE(FileExists(tree_.Root() + L"\\Fennic.tmp")) << testing::PrintToString(ListFolder(tree_.Root(), true));
  }
}

TEST_F(UpdateCheckTest, AFailedAttemptIsNotRepeatedWithinTheHour) {
  // The clock agrees with the files' times here.
  clock_.SetWallTime(_time64(nullptr));
  SetServer(L"a.b", L"Fennic/download/");
  failing_ = true;
  EXPECT_FALSE(UpdateCheck());
  EXPECT_EQ(transfers_, 2);
  clock_.AdvanceSeconds(59 * 60);
  EXPECT_FALSE(UpdateCheck());
  EXPECT_EQ(transfers_, 2);
  clock_.AdvanceSeconds(2 * 60);
  failing_ = false;
  EXPECT_FALSE(UpdateCheck());  // "new"
  EXPECT_EQ(transfers_, 4);
  EXPECT_EQ(ReadTextFile(CachePath(UpdatePageAddress())), L"<div>one</div>");
}

TEST_F(UpdateCheckTest, TheDiagnosticOfATextPageKeepsThePageItself) {
  SetServer(L"a.b", L"x/latest.txt");
  const std::wstring page = CachePath(UpdatePageAddress());
  EXPECT_FALSE(UpdateCheck());
  NextDay();
  failing_ = true;
  EXPECT_FALSE(UpdateCheck());
  EXPECT_EQ(ReadTextFile(page), L"<div>one</div>");
  EXPECT_EQ(DiagnosticPath(page), ReplaceExtension(page, L"diag.txt"));
  EXPECT_TRUE(FileExists(DiagnosticPath(page)));
  EXPECT_EQ(DiagnosticPath(L"C:\\x\\_.htm"), L"C:\\x\\_.txt");
}

TEST_F(UpdateCheckTest, ClosedWhileFetchingLeavesPageCountAndGateAsTheyWere) {
  SetServer(L"a.b", L"Fennic/download/");
  EXPECT_FALSE(UpdateCheck());
  const std::wstring page = CachePath(UpdatePageAddress());
  NextDay();
  StopSignal stop;
  WatchStop watch(&stop);
  ScopedOverride<HttpTransferFunction> closing{SetHttpTransfer, [&](const UrlParts&, const std::wstring&,
                                                                    const std::wstring&, const TransferLimits&) {
                                                 ++transfers_;
                                                 stop.Raise();  // the window closes during the transfer
                                                 return TransferResult{TransferStatus::Stopped, L"stopped"};
                                               }};
  const UpdateOutcome outcome = RunUpdateCheck();
  EXPECT_FALSE(outcome.changed);
  EXPECT_FALSE(outcome.openPage);
  EXPECT_EQ(transfers_, 3);  // the plain attempt is not made after the stop
  EXPECT_EQ(ReadTextFile(page), L"<div>one</div>");
  EXPECT_FALSE(FileExists(DiagnosticPath(page)));
  EXPECT_EQ(UpdateCount(), 3);
  EXPECT_EQ(ListFolder(FolderPart(page), true).size(), 1u) << testing::PrintToString(ListFolder(FolderPart(page), true));
}

// A body that reads as no text (a byte-order mark alone) is treated as nothing arrived.
TEST_F(UpdateCheckTest, ABodyWithoutTextKeepsThePreviousCopy) {
  StandinsOnPath standins;
  SetServer(L"a.b", L"Fennic/download/");
  const std::wstring page = CachePath(UpdatePageAddress());
  EXPECT_FALSE(UpdateCheck());  // "new"
  NextDay();
  page_ = "\xEF\xBB\xBF";
  EXPECT_FALSE(UpdateCheck());
  EXPECT_EQ(ReadTextFile(page), L"<div>one</div>");
  EXPECT_TRUE(FileExists(DiagnosticPath(page)));
  NextDay();
  page_ = "<div>two</div>";
  EXPECT_TRUE(UpdateCheck());  // compared with "one", not with the empty body
  EXPECT_EQ(UpdateCount(), 4);
}

// The page opens once more than five changed days are counted, and a stored count already
// past five opens it even on a day without a change.
TEST_F(UpdateCheckTest, TheCountPastFiveOpensThePageWithOrWithoutAChangeThatDay) {
  StandinsOnPath standins;
  SetServer(L"a.b", L"Fennic/download/");
  EXPECT_FALSE(UpdateCheck());  // "new" at the default count of 3: nothing opens
  struct Case {
    const wchar_t* stored;
    bool changed;
    bool opens;
    const wchar_t* after;
  } const cases[] = {
      {L"4", true, false, L"5"},  {L"5", false, false, L"5"}, {L"5", true, true, L"6"},
      {L"6", false, true, L"6"},  {L"9", false, true, L"9"},  {L"9", true, true, L"7"},
      {L"0", false, false, L"0"},
  };
  int day = 0;
  for (const Case& c : cases) {
    const std::string label = testing::PrintToString(std::wstring(c.stored)) + (c.changed ? " changed" : " same");
    NextDay();
    if (c.changed) page_ = "<div>day " + std::to_string(++day) + "</div>";
    ASSERT_TRUE(RI_env(L"Tool").SetText(L"IR_update", L"update count", c.stored));
    const UpdateOutcome outcome = RunUpdateCheck();
    EXPECT_TRUE(outcome.ran) << label;
    EXPECT_EQ(outcome.changed, c.changed) << label;
    EXPECT_EQ(outcome.openPage, c.opens) << label;
    if (c.opens) {
      EXPECT_EQ(outcome.address, L"//a.b/Fennic/download/") << label;
    }
    EXPECT_EQ(RI_env(L"Tool").GetText(L"IR_update", L"update count", L"<none>"), c.after) << label;
  }
}

TEST_F(UpdateCheckTest, ACountBeyondItsRangeOpensThePageOnce) {
  RI_env(L"Tool").SetText(L"IR_update", L"update count", L"3000000000");
  EXPECT_EQ(UpdateCount(), 6);
}

TEST_F(UpdateCheckTest, AGoodFetchKeepsTheNewestTenBackups) {
  SetServer(L"a.b", L"Fennic/download/");
  const std::wstring address = UpdatePageAddress();
  const std::wstring page = CachePath(address);
  const std::wstring base = page.substr(0, page.size() - 4);  // "...\_"
  const int64_t start = _time64(nullptr) - 100 * 3600;
  auto backup = [&](int n) {
    wchar_t number[8];
    std::swprintf(number, 8, L".%03d", n);
    return base + number + L".htm";
  };
  // Twelve backups, the one numbered 5 the oldest, then the page itself.
  for (int n = 0; n < 12; ++n) {
    WriteUnicodeText(backup(n), L"old");
    SetModifyTime(backup(n), start + (n == 5 ? 0 : n + 1) * 3600);
  }
  WriteUnicodeText(page, L"<div>zero</div>");
  SetModifyTime(page, start + 50 * 3600);
  bool fetched = false;
  FetchPage(address, &fetched);
  ASSERT_TRUE(fetched);
  // The page became backup 12; 5, 0 and 1, the three oldest, went.
  std::vector<int> kept;
  for (int n = 0; n < 20; ++n)
    if (FileExists(backup(n))) kept.push_back(n);
  EXPECT_EQ(kept, (std::vector<int>{2, 3, 4, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(ReadTextFile(backup(12)), L"<div>zero</div>");
}

TEST_F(UpdateCheckTest, DeepComparisonRunsFcOnTheNormalisedPages) {
  StandinsOnPath standins;
  EXPECT_TRUE(ComparePages(L"<ul><li>a</li><li>b</li></ul>", L"<ul>\r\n<li>a</li>\r\n<li>b</li>\r\n</ul>"));
  EXPECT_FALSE(ComparePages(L"<ul><li>a</li></ul>", L"<ul><li>c</li></ul>"));
  // The second comparison (serial 02) left its difference file, written by "fc".
  std::wstring difference;
  for (const std::wstring& file : ListFolder(GetDailyFolder(), true))
    if (file.size() > 8 && file.substr(file.size() - 8) == L"_02_.txt") difference = file;
  ASSERT_FALSE(difference.empty()) << testing::PrintToString(ListFolder(GetDailyFolder(), true));
  EXPECT_NE(ReadTextFile(difference).find(L"<li>c</li>"), std::wstring::npos);
}

}  // namespace
