// The daily check's decisions, in-process: the test's own clock, settings root, temporary
// folder and transfer, and the stand-ins for "where" and "fc".
#include "update/update_check.h"

#include <gtest/gtest.h>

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
#include "util/strings.h"
#include "util/system.h"
#include "util/work_folder.h"

namespace {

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
      if (FILE* f = _wfopen(file.c_str(), L"wb")) {
        std::fwrite(page_.data(), 1, page_.size(), f);
        std::fclose(f);
      }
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
