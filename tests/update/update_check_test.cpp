// The daily check's decisions, in-process: the test's own clock, settings root, temporary
// folder and transfer, and the stand-ins for "where" and "fc".
#include "update/update_check.h"

#include <gtest/gtest.h>

#include "descriptors.h"
#include "file_bytes.h"
#include "loopback_server.h"
#include "private_key.h"
#include "scoped_override.h"
#include "settings/ri_store.h"
#include "settings/shared_trust.h"
#include "settings/user_store.h"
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
using testing_support::FromSddl;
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
  // The user's own values (the shared Tool.ini of a test is never trusted: its owner is the user).
  static void SetServer(const wchar_t* server, const wchar_t* path) {
    SetUserStoreText(L"Tool", L"IR_update", L"server_name", server);
    SetUserStoreText(L"Tool", L"IR_update", L"path_name", path);
  }
  void NextDay() { clock_.AdvanceSeconds(24 * 3600); }

  TempTree tree_;
  testing_support::PrivateKey key_;
  ScopedOverride<HKEY> user_{SetCurrentUserRoot, key_.Get()};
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

// The shared Tool.ini names the server only when no user but the administrators can write it;
// otherwise the user's own value stands. Its count is never read: each user counts alone.
TEST_F(UpdateCheckTest, TheSharedStoreNamesTheServerOnlyWhenOnlyAdministratorsCanWriteIt) {
  const std::wstring ini = RI_env(L"Tool").IniPath();
  ASSERT_TRUE(WriteIniText(ini, L"IR_update", L"server_name", L"shared.example"));
  ASSERT_TRUE(WriteIniText(ini, L"IR_update", L"path_name", L"shared/"));
  ASSERT_TRUE(WriteIniText(ini, L"IR_update", L"update count", L"99"));
  SetServer(L"own.example", L"own/");
  struct Case {
    const char* name;
    FileDescriptor answer;
    const wchar_t* address;
  } const cases[] = {
      {"another user's, writable by users", FromSddl(L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;BA)(A;;0x1301bf;;;BU)"),
       L"//own.example/own/"},
      {"administrators', users may modify", FromSddl(L"O:BAD:(A;;FA;;;BA)(A;;0x1301bf;;;IU)"), L"//own.example/own/"},
      {"descriptor unreadable", FileDescriptor{ERROR_ACCESS_DENIED, {}}, L"//own.example/own/"},
      {"administrators' only", FromSddl(L"O:BAD:(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x1200a9;;;BU)"), L"//shared.example/shared/"},
  };
  for (const Case& c : cases) {
    ScopedOverride<DescriptorReader> reader(SetDescriptorReader, [&](const std::wstring& path) {
      return path == ini ? c.answer : FileDescriptor{ERROR_FILE_NOT_FOUND, {}};
    });
    EXPECT_TRUE(UpdateServerConfigured()) << c.name;
    EXPECT_EQ(UpdatePageAddress(), c.address) << c.name;
    EXPECT_EQ(UpdateCount(), 3) << c.name;
  }
  // And with no shared file at all, the user's own.
  ASSERT_TRUE(::DeleteFileW(ini.c_str()));
  EXPECT_EQ(UpdatePageAddress(), L"//own.example/own/");
  // The count is written where it was read.
  ASSERT_TRUE(SetUpdateCount(4));
  EXPECT_EQ(UserStoreNumber(L"Tool", L"IR_update", L"update count", 0), 4u);
  EXPECT_FALSE(FileExists(ini));
}

// No address is made from a server name that is anything but a host name with a port: such a
// name asks nobody.
TEST_F(UpdateCheckTest, OnlyAHostNameWithAnOptionalPortNamesTheServer) {
  struct Case {
    const wchar_t* server;
    bool valid;
  } const cases[] = {
      {L"a.b", true},          {L"127.0.0.1:8080", true}, {L"dl-1.example.com:65535", true}, {L"a.b/", true},
      {L"a.b/x", false},       {L"user@a.b", false},      {L"a.b:0", false},                 {L"a.b:65536", false},
      {L"a.b:", false},        {L":80", false},           {L"[::1]", false},                 {L"a b", false},
      {L"ａ.example", false},  {L"a.b?x", false},        {L"a.b#x", false},                 {L"a.b:80:80", false},
      {L"a.b\\..\\x", false}, {L"%61.b", false},
  };
  for (const Case& c : cases) {
    SetServer(c.server, L"Fennic/download/");
    const std::string label = testing::PrintToString(std::wstring(c.server));
    EXPECT_EQ(UpdateServerConfigured(), c.valid) << label;
    if (!c.valid) {
      EXPECT_EQ(UpdatePageAddress(), L"//kelpa.example/Fennic/download/") << label;
      EXPECT_FALSE(UpdateCheck()) << label;
      EXPECT_EQ(transfers_, 0) << label;
    }
  }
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
    if (server) SetUserStoreText(L"Tool", L"IR_update", L"server_name", server);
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

// A window closed once the page is in: a check left running after the window's bounded wait
// compares and counts nothing (the exit may already have freed what that would use), and the
// next start still sees the change.
TEST_F(UpdateCheckTest, ClosedOnceThePageIsInComparesAndCountsNothingUntilTheNextStart) {
  StandinsOnPath standins;
  SetServer(L"a.b", L"Fennic/download/");
  EXPECT_FALSE(UpdateCheck());  // "new"
  const std::wstring page = CachePath(UpdatePageAddress());
  NextDay();
  auto comparisonFiles = [] {
    int n = 0;
    for (const std::wstring& file : ListFolder(GetDailyFolder(), true))
      n += file.size() > 5 && (file.substr(file.size() - 5) == L"o.txt" || file.substr(file.size() - 5) == L"n.txt");
    return n;
  };
  const int comparedBefore = comparisonFiles();
  {
    StopSignal stop;
    WatchStop watch(&stop);
    ScopedOverride<HttpTransferFunction> closing{SetHttpTransfer, [&](const UrlParts&, const std::wstring&,
                                                                      const std::wstring& file, const TransferLimits&) {
                                                   testing_support::WriteBytes(file, "<div>two</div>");
                                                   stop.Raise();  // the window closes as the page arrives
                                                   return TransferResult{TransferStatus::Done, L""};
                                                 }};
    const UpdateOutcome outcome = RunUpdateCheck();
    EXPECT_FALSE(outcome.changed);
    EXPECT_FALSE(outcome.openPage);
  }
  EXPECT_EQ(comparisonFiles(), comparedBefore);
  EXPECT_EQ(UpdateCount(), 3);
  EXPECT_EQ(ReadTextFile(page), L"<div>one</div>");
  // The next start, the same day, fetches again and counts the change.
  page_ = "<div>two</div>";
  EXPECT_TRUE(UpdateCheck());
  EXPECT_EQ(UpdateCount(), 4);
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
    uint32_t stored;
    bool changed;
    bool opens;
    uint32_t after;
  } const cases[] = {
      {4, true, false, 5}, {5, false, false, 5}, {5, true, true, 6}, {6, false, true, 6},
      {9, false, true, 9}, {9, true, true, 7},   {0, false, false, 0},
  };
  int day = 0;
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.stored) + (c.changed ? " changed" : " same");
    NextDay();
    if (c.changed) page_ = "<div>day " + std::to_string(++day) + "</div>";
    ASSERT_TRUE(SetUserStoreNumber(L"Tool", L"IR_update", L"update count", c.stored));
    const UpdateOutcome outcome = RunUpdateCheck();
    EXPECT_TRUE(outcome.ran) << label;
    EXPECT_EQ(outcome.changed, c.changed) << label;
    EXPECT_EQ(outcome.openPage, c.opens) << label;
    if (c.opens) {
      EXPECT_EQ(outcome.address, L"//a.b/Fennic/download/") << label;
    }
    EXPECT_EQ(UserStoreNumber(L"Tool", L"IR_update", L"update count", 1000), c.after) << label;
  }
}

TEST_F(UpdateCheckTest, ACountBeyondItsRangeOpensThePageOnce) {
  SetUserStoreNumber(L"Tool", L"IR_update", L"update count", 3000000000u);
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

// The check against a real server on 127.0.0.1, a day after the last good fetch each time:
// only a success is a page. An error page or a redirect is a failed attempt that keeps the
// previous copy, leaves its diagnostic file and closes the check for the hour, whatever its body.
TEST(UpdateCheckOnLoopback, OnlyASuccessCountsAsAPage) {
  using Behaviour = testing_support::LoopbackServer::Behaviour;
  TempTree tree;
  testing_support::PrivateKey key;
  ScopedOverride<HKEY> user{SetCurrentUserRoot, key.Get()};
  ScopedOverride<std::wstring> docs{SetCommonDocumentsOverride, tree.Root()};
  ScopedOverride<TempPathSource> temp{SetTempPathSource, [root = tree.Root()] { return root + L"\\"; }};
  FreshProcessState fresh;
  StandinsOnPath standins;
  testing_support::LoopbackServer server;
  ASSERT_NE(server.Port(), 0);
  SetUserStoreText(L"Tool", L"IR_update", L"server_name", server.HostName());
  const std::wstring page = CachePath(UpdatePageAddress());
  server.SetPage("/Fennic/download/", {200, "<div>one</div>"});
  ASSERT_FALSE(RunUpdateCheck().changed);  // the first fetch: "new"
  ASSERT_EQ(ReadTextFile(page), L"<div>one</div>");
  struct Row {
    const char* name;
    testing_support::LoopbackServer::Page answer;
    bool changed;
    const wchar_t* kept;  // the page file afterwards
    bool failed;
  } const rows[] = {
      {"200 same", {200, "<div>one</div>"}, false, L"<div>one</div>", false},
      {"200 new", {200, "<div>two</div>"}, true, L"<div>two</div>", false},
      {"404 changing", {404, "<p>not found at 10:01</p>"}, false, L"<div>two</div>", true},
      {"404 changing again", {404, "<p>not found at 10:02</p>"}, false, L"<div>two</div>", true},
      {"503 changing", {503, "<p>maintenance, id 7f3a</p>"}, false, L"<div>two</div>", true},
      {"503 changing again", {503, "<p>maintenance, id 9c01</p>"}, false, L"<div>two</div>", true},
      {"301", {301, "http://127.0.0.1/elsewhere/", Behaviour::Redirect}, false, L"<div>two</div>", true},
  };
  int count = UpdateCount();
  for (const Row& row : rows) {
    // A day since the last good fetch; the last failure's diagnostic is gone.
    const int64_t now = _time64(nullptr);
    SetModifyTime(page, now - 24 * 3600);
    server.SetPage("/Fennic/download/", row.answer);
    const UpdateOutcome outcome = RunUpdateCheck();
    EXPECT_TRUE(outcome.ran) << row.name;
    EXPECT_EQ(outcome.changed, row.changed) << row.name;
    if (row.changed) ++count;
    EXPECT_EQ(UpdateCount(), count) << row.name;
    EXPECT_EQ(ReadTextFile(page), row.kept) << row.name;
    EXPECT_EQ(FileExists(DiagnosticPath(page)), row.failed) << row.name;
    if (row.failed) {
      // Within the hour nobody is asked again.
      const int asked = server.Connections();
      EXPECT_FALSE(RunUpdateCheck().ran) << row.name;
      EXPECT_EQ(server.Connections(), asked) << row.name;
      ::DeleteFileW(DiagnosticPath(page).c_str());
    }
  }
}

}  // namespace
