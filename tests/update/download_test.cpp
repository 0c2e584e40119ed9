// The download's decisions with a transfer of the test's own: no network.
#include "update/download.h"

#include <gtest/gtest.h>

#include <deque>

#include "file_bytes.h"
#include "scoped_override.h"
#include "temp_tree.h"
#include "update/local_names.h"
#include "util/environment.h"
#include "util/file_system.h"
#include "util/folder_listing.h"
#include "util/strings.h"

namespace {

using testing_support::FreshProcessState;
using testing_support::ReadBytes;
using testing_support::ScopedOverride;
using testing_support::TempTree;

// Accepted cases show the default ports 443 and 80, a scheme matched without regard to case, and
// "/" supplied for a missing path, also in front of a bare query ("?q=1" becomes "/?q=1").
// Rejected ones have an empty server, port 99999 or an empty port, another scheme or none, or a
// user part.
TEST(ParseUrl, SplitsServerPortAndObject) {
  struct Case {
    const wchar_t* url;
    bool ok, secure;
    const wchar_t* server;
    unsigned port;
    const wchar_t* object;
  } const cases[] = {
      {L"https://a.b/Fennic/download/", true, true, L"a.b", 443, L"/Fennic/download/"},
      {L"http://a.b/x/page.php?id=3&y=4", true, false, L"a.b", 80, L"/x/page.php?id=3&y=4"},
      {L"http://127.0.0.1:8080", true, false, L"127.0.0.1", 8080, L"/"},
      {L"HTTP://a.b?q=1", true, false, L"a.b", 80, L"/?q=1"},
      {L"http:///x", false, false, L"", 0, L""},
      {L"http://a.b:99999/", false, false, L"", 0, L""},
      {L"http://a.b:/", false, false, L"", 0, L""},
      {L"ftp://a.b/", false, false, L"", 0, L""},
      {L"//a.b/", false, false, L"", 0, L""},
      {L"http://user@a.b/", false, false, L"", 0, L""},
  };
  for (const Case& c : cases) {
    UrlParts parts;
    // ASSERT rather than EXPECT, because after a wrong verdict the parts cannot be checked.
    ASSERT_EQ(ParseUrl(c.url, parts), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_EQ(parts.secure, c.secure) << c.url;
    EXPECT_EQ(parts.server, c.server) << c.url;
    EXPECT_EQ(parts.port, c.port) << c.url;
    EXPECT_EQ(parts.object, c.object) << c.url;
  }
}

// Answers each transfer with the next scripted reply and records what was asked.
class ScriptedTransfer {
 public:
  struct Reply {
    TransferStatus status;
    std::string body;
  };
  struct Call {
    UrlParts parts;
    std::wstring agent;
  };
  std::deque<Reply> replies;
  std::vector<Call> calls;

  // The function keeps a pointer to this object, so the object must outlive every holder of the
  // function.
  HttpTransferFunction Function() {
    return [this](const UrlParts& parts, const std::wstring& agent, const std::wstring& file, const TransferLimits&) {
      calls.push_back({parts, agent});
      // Once the script is used up, each further call answers NotSent.
      Reply reply = replies.empty() ? Reply{TransferStatus::NotSent, ""} : replies.front();
      if (!replies.empty()) replies.pop_front();
      // Only a Done reply writes the body, to the file the caller named; any other status leaves
      // that file untouched.
      if (reply.status == TransferStatus::Done) testing_support::WriteBytes(file, reply.body);
      return TransferResult{reply.status, L"scripted"};
    };
  }
};

// Members are built in declaration order: temp_ copies tree_'s root, and transfer_ comes last, so
// it is torn down before script_, whose function it holds.
class Fetch : public ::testing::Test {
 protected:
  // No scheme here, so FetchPage picks one for each attempt.
  static constexpr const wchar_t* kAddress = L"//kelpa.example/Fennic/download/";
  std::wstring Page() const { return CachePath(kAddress); }
  std::vector<std::wstring> Files() const { return ListFolderOf(Page()); }

  TempTree tree_;
  ScopedOverride<TempPathSource> temp_{SetTempPathSource, [root = tree_.Root()] { return root + L"\\"; }};
  FreshProcessState fresh_;
  ScriptedTransfer script_;
  ScopedOverride<HttpTransferFunction> transfer_{SetHttpTransfer, script_.Function()};
};

TEST_F(Fetch, TheSecureAttemptComesFirstAndAPageEndsIt) {
  script_.replies = {{TransferStatus::Done, "<p>page</p>"}};
  bool fetched = false;
  EXPECT_EQ(FetchPage(kAddress, &fetched), Page());
  EXPECT_TRUE(fetched);
  EXPECT_EQ(ReadBytes(Page()), "<p>page</p>");
  // One Done reply ends the fetch after the first, secure attempt.
  ASSERT_EQ(script_.calls.size(), 1u);
  EXPECT_TRUE(script_.calls[0].parts.secure);
  EXPECT_EQ(script_.calls[0].parts.server, L"kelpa.example");
  EXPECT_EQ(script_.calls[0].parts.object, L"/Fennic/download/");
  EXPECT_EQ(Files().size(), 1u);  // no transfer file left beside it
}

// An empty body is no copy worth keeping: no backup for it, so none pile up.
TEST_F(Fetch, AnEmptySecureBodyIsDroppedAndThePlainAttemptRuns) {
  // The secure attempt brings an empty body, and the plain one, on port 80, brings "plain".
  script_.replies = {{TransferStatus::Done, ""}, {TransferStatus::Done, "plain"}};
  bool fetched = false;
  FetchPage(kAddress, &fetched);
  EXPECT_TRUE(fetched);
  ASSERT_EQ(script_.calls.size(), 2u);
  EXPECT_FALSE(script_.calls[1].parts.secure);
  EXPECT_EQ(script_.calls[1].parts.port, 80u);
  EXPECT_EQ(ReadBytes(Page()), "plain");
  EXPECT_FALSE(FileExists(ReplaceExtension(Page(), L"000.htm")));
  EXPECT_EQ(Files().size(), 1u);
}

TEST_F(Fetch, EachFetchKeepsThePreviousCopyAsTheNextBackup) {
  script_.replies = {{TransferStatus::Done, "one"}, {TransferStatus::Done, "two"}};
  FetchPage(kAddress);
  FetchPage(kAddress);
  EXPECT_EQ(ReadBytes(Page()), "two");
  // The second fetch moved "one" to the 000 backup before writing "two".
  EXPECT_EQ(ReadBytes(ReplaceExtension(Page(), L"000.htm")), "one");
}

TEST_F(Fetch, NothingArrivingIsAFailureAndThePreviousCopyStays) {
  script_.replies = {{TransferStatus::Done, "previous"}};
  FetchPage(kAddress);
  // Each failure is scripted for both attempts; fetched starts true to show that FetchPage clears
  // it.
  for (TransferStatus failure : {TransferStatus::NotSent, TransferStatus::Failed, TransferStatus::TimedOut,
                                 TransferStatus::TooLarge}) {
    script_.calls.clear();
    script_.replies = {{failure, ""}, {failure, ""}};
    bool fetched = true;
    FetchPage(kAddress, &fetched);
    EXPECT_FALSE(fetched);
    EXPECT_EQ(script_.calls.size(), 2u);
    EXPECT_EQ(ReadBytes(Page()), "previous");
    EXPECT_EQ(Files().size(), 1u);  // no backup, no transfer file
  }
}

TEST_F(Fetch, AFailedFirstFetchLeavesNoPageFile) {
  script_.replies = {{TransferStatus::NotSent, ""}, {TransferStatus::Failed, ""}};
  bool fetched = true;
  FetchPage(kAddress, &fetched);
  EXPECT_FALSE(fetched);
  EXPECT_FALSE(FileExists(Page()));
  // A direct HttpGet gets NotSent from the used-up script and must not create the page either.
  EXPECT_FALSE(HttpGet(L"http:", kAddress, Page()));
  EXPECT_FALSE(FileExists(Page()));
}

// Two empty answers are nothing arrived: an empty page file would close the check for the day.
TEST_F(Fetch, EmptyAnswersToAFirstFetchLeaveNoPageFile) {
  script_.replies = {{TransferStatus::Done, ""}, {TransferStatus::Done, ""}};
  bool fetched = true;
  FetchPage(kAddress, &fetched);
  EXPECT_FALSE(fetched);
  EXPECT_FALSE(FileExists(Page()));
  // Not a single file is left in the page's folder.
  EXPECT_EQ(Files().size(), 0u);
}

TEST_F(Fetch, WithEveryBackupNameTakenNothingIsFetched) {
  const std::wstring page = Page();
  // Stripping the root and its backslash turns the full page path into the relative one that
  // tree_.File expects.
  tree_.File(page.substr(tree_.Root().size() + 1), "kept");
  for (int i = 0; i < 1000; ++i) {
    wchar_t number[16];
    // %03d gives 000 to 999, every three-digit name.
    std::swprintf(number, 16, L"%03d.htm", i);
    tree_.File(ReplaceExtension(page, number).substr(tree_.Root().size() + 1));
  }
  // With every name taken, NumberedName hands back the page itself and MoveAside refuses.
  EXPECT_EQ(NumberedName(page), page);
  EXPECT_FALSE(MoveAside(page));
  bool fetched = true;
  FetchPage(kAddress, &fetched);
  EXPECT_FALSE(fetched);
  // The fetch gives up before any transfer, so the kept page stays as it was.
  EXPECT_TRUE(script_.calls.empty());
  EXPECT_EQ(ReadBytes(page), "kept");
}

TEST_F(Fetch, AnAddressThatDoesNotParseTransfersNothing) {
  // "//" has no server, so parsing fails before any transfer is asked for.
  EXPECT_FALSE(HttpGet(L"http:", L"//", tree_.Path(L"x.htm")));
  EXPECT_TRUE(script_.calls.empty());
  EXPECT_FALSE(FileExists(tree_.Path(L"x.htm")));
}

}  // namespace
