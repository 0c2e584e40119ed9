// The real transfer against the tests' own server on 127.0.0.1.
#include "update/http_transfer.h"

#include <gtest/gtest.h>

#include "file_bytes.h"
#include "loopback_server.h"
#include "scoped_override.h"
#include "temp_tree.h"
#include "update/download.h"
#include "update/local_names.h"
#include "update/user_agent.h"
#include "util/environment.h"
#include "util/file_system.h"
#include "util/folder_listing.h"
#include "util/stop_signal.h"

#include <thread>

namespace {

using Behaviour = testing_support::LoopbackServer::Behaviour;
using testing_support::FreshProcessState;
using testing_support::LoopbackServer;
using testing_support::ReadBytes;
using testing_support::ScopedOverride;
using testing_support::TempTree;

// Short limits keep the misbehaving cases quick; the bound they show is the same.
TransferLimits ShortLimits() {
  TransferLimits limits;
  limits.connectMs = limits.sendMs = limits.receiveMs = 1000;
  limits.deadlineMs = 2000;
  limits.maxBytes = 256 * 1024;
  return limits;
}

class Transfer : public ::testing::Test {
 protected:
  TransferResult Get(const std::string& path, bool secure = false) { return GetInto(file_, path, secure); }
  TransferResult GetInto(const std::wstring& file, const std::string& path, bool secure = false) {
    UrlParts parts;
    parts.secure = secure;
    parts.server = L"127.0.0.1";
    parts.port = server_.Port();
    parts.object = std::wstring(path.begin(), path.end());
    return HttpTransfer(parts, L"kelpa-test agent", file, ShortLimits());
  }

  TempTree tree_;
  LoopbackServer server_;
  std::wstring file_ = tree_.Path(L"body.htm");
};

// Only a success brings a page; an error page is a failed attempt and leaves no file.
TEST_F(Transfer, OnlyASuccessIsAPage) {
  ASSERT_NE(server_.Port(), 0);
  server_.SetPage("/ok", {200, "<html>ok</html>"});
  server_.SetPage("/accepted", {203, "<html>copy</html>"});
  server_.SetPage("/missing", {404, "<p>not here</p>"});
  server_.SetPage("/busy", {503, "<p>maintenance until 10:00</p>"});
  server_.SetPage("/broken", {500, "<p>broken</p>"});
  server_.SetPage("/empty", {200, ""});
  struct Case {
    const char *path, *body;
    TransferStatus status;
  } const cases[] = {
      {"/ok", "<html>ok</html>", TransferStatus::Done},   {"/accepted", "<html>copy</html>", TransferStatus::Done},
      {"/missing", nullptr, TransferStatus::Failed},     {"/busy", nullptr, TransferStatus::Failed},
      {"/broken", nullptr, TransferStatus::Failed},       {"/empty", "", TransferStatus::Done},
  };
  for (const Case& c : cases) {
    ::DeleteFileW(file_.c_str());
    TransferResult result = Get(c.path);
    EXPECT_EQ(result.status, c.status) << c.path;
    EXPECT_EQ(FileExists(file_), c.body != nullptr) << c.path;
    if (c.body) EXPECT_EQ(ReadBytes(file_), c.body) << c.path;
  }
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(requests[0].path, "/ok");
  EXPECT_EQ(requests[0].userAgent, "kelpa-test agent");
}

TEST_F(Transfer, MisbehavingServersEndWithinTheLimitAndBringNoPage) {
  struct Case {
    Behaviour behaviour;
    std::vector<TransferStatus> expected;
  } const cases[] = {
      // The client may also take a reset before any byte for an empty answer.
      {Behaviour::Reset, {TransferStatus::NotSent, TransferStatus::Failed, TransferStatus::Done}},
      {Behaviour::Trickle, {TransferStatus::TimedOut}},
      {Behaviour::Endless, {TransferStatus::TooLarge}},
      {Behaviour::BlackHole, {TransferStatus::TimedOut, TransferStatus::NotSent}},
  };
  for (const Case& c : cases) {
    const std::wstring file = tree_.Path(L"bad" + std::to_wstring(static_cast<int>(c.behaviour)) + L".htm");
    server_.SetPage("/bad", {200, std::string(100, 'x'), c.behaviour});
    // The status shows which bound ended the transfer: the trickle would take 40 s and the
    // endless answer a minute, both ending "Done" or "Failed" if their bound were ignored.
    const TransferStatus status = GetInto(file, "/bad").status;
    EXPECT_NE(std::find(c.expected.begin(), c.expected.end(), status), c.expected.end())
        << static_cast<int>(c.behaviour) << " gave " << static_cast<int>(status);
    // No file but a whole one: an abandoned transfer writes nothing, now or later.
    EXPECT_EQ(F_Stat(file).GetSize(), 0) << static_cast<int>(c.behaviour);
    EXPECT_EQ(FileExists(file), status == TransferStatus::Done) << static_cast<int>(c.behaviour);
  }
  for (const std::wstring& left : ListFolder(tree_.Root(), true))
    EXPECT_EQ(left.find(L".~"), std::wstring::npos) << "a partial file was left: " << testing::PrintToString(left);
}

TEST_F(Transfer, ARedirectIsNotFollowedAndBringsNoPage) {
  LoopbackServer elsewhere;
  elsewhere.SetPage("*", {200, "<html>elsewhere</html>"});
  const std::string target = "http://localhost:" + std::to_string(elsewhere.Port()) + "/x";
  server_.SetPage("/moved", {302, target, Behaviour::Redirect});
  const TransferResult result = Get("/moved");
  EXPECT_EQ(result.status, TransferStatus::Failed);
  EXPECT_NE(result.message.find(std::wstring(target.begin(), target.end())), std::wstring::npos);
  EXPECT_FALSE(FileExists(file_));
  EXPECT_EQ(elsewhere.Connections(), 0);
}

TEST_F(Transfer, ARaisedStopEndsTheWaitAndLeavesNoFile) {
  server_.SetPage("*", {200, "", Behaviour::BlackHole});
  StopSignal stop;
  WatchStop watch(&stop);
  std::thread raise([&] {
    // Raised once the request has reached the server (or, should it never come, after a
    // bound only a fault reaches, so that the case ends).
    for (int i = 0; i < 3000 && server_.Connections() == 0; ++i) ::Sleep(10);
    stop.Raise();
  });
  TransferLimits limits = ShortLimits();
  // Only the stop can end this wait, however late the raising thread gets its turn.
  limits.connectMs = limits.sendMs = limits.receiveMs = limits.deadlineMs = 600000;
  UrlParts parts{false, L"127.0.0.1", server_.Port(), L"/silent"};
  EXPECT_EQ(HttpTransfer(parts, L"agent", file_, limits).status, TransferStatus::Stopped);
  raise.join();
  EXPECT_TRUE(IsEmptyFolder(tree_.Root()));
}

// The plain server closes on the secure greeting: the attempt fails on that, and does not wait
// for an answer until a limit (which would end it "TimedOut").
TEST_F(Transfer, TheSecureAttemptToAPlainServerFailsFast) {
  server_.SetPage("/ok", {200, "page"});
  TransferLimits limits = ShortLimits();
  limits.connectMs = limits.sendMs = limits.receiveMs = limits.deadlineMs = 60000;
  const UrlParts secure{true, L"127.0.0.1", server_.Port(), L"/ok"};
  const TransferStatus status = HttpTransfer(secure, L"agent", file_, limits).status;
  EXPECT_NE(status, TransferStatus::Done);
  EXPECT_NE(status, TransferStatus::TimedOut);
  EXPECT_FALSE(FileExists(file_));
}

TEST(FetchFromServer, SecureFirstThenPlainWithTheProgramsAgent) {
  TempTree tree;
  ScopedOverride<TempPathSource> temp{SetTempPathSource, [root = tree.Root()] { return root + L"\\"; }};
  FreshProcessState fresh;
  ScopedOverride<TransferLimits> limits{SetTransferLimits, ShortLimits()};
  LoopbackServer server;
  server.SetPage("/Fennic/download/", {200, "<html>download</html>"});
  const std::wstring address = L"//" + server.HostName() + L"/Fennic/download/";
  bool fetched = false;
  const std::wstring page = FetchPage(address, &fetched);
  EXPECT_TRUE(fetched);
  EXPECT_EQ(page, CachePath(address));
  EXPECT_EQ(ReadBytes(page), "<html>download</html>");
  EXPECT_GE(server.Connections(), 2);  // the secure attempt, then the plain one
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The plain attempt names the program but not the user.
  std::wstring agent = u_agent();
  const std::wstring login = GetUserLoginName();
  ASSERT_FALSE(login.empty());
  ASSERT_EQ(agent.substr(agent.size() - login.size()), login);
  agent.resize(agent.size() - login.size());
  while (agent.back() == L' ') agent.pop_back();
  EXPECT_EQ(requests[0].userAgent, std::string(agent.begin(), agent.end()));
}

}  // namespace
