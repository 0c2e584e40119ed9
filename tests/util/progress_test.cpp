#include "util/progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "scoped_override.h"
#include "win/seams.h"
#include "win/window.h"

namespace {

// A top-level window made the application's main window for the test.
class HostWindow : public win::Window {
 public:
  explicit HostWindow(const wchar_t* title) {
    hwnd_ = ::CreateWindowExW(0, L"STATIC", title, WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
  }
  ~HostWindow() override { ::DestroyWindow(hwnd_); }
};

class TestApp : public win::App {
 public:
  BOOL InitInstance() override { return FALSE; }
};

// The shared counters and the display throttle start as in a fresh process, and the
// program's clock moves `step_` milliseconds at every reading (past the 100 ms throttle
// unless a test says otherwise).
class Reporter : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<HostWindow>(L"Kelpa menu");
    app_.SetMainWindow(host_.get());
  }
  void TearDown() override { app_.SetMainWindow(nullptr); }
  std::wstring Caption() const { return host_->GetText(); }

  uint64_t now_ = 1000;
  uint64_t step_ = 150;
  testing_support::FreshProcessState fresh_;
  testing_support::ScopedOverride<seams::Clock> clock_{&seams::SetClock,
                                                       seams::Clock{[this] { return now_ += step_; }, nullptr}};
  TestApp app_;
  std::unique_ptr<HostWindow> host_;
};

class CountingReporter : public MessageMFC {
 public:
  using MessageMFC::MessageMFC;
  int displays = 0;
  bool Display() override {
    ++displays;
    return MessageMFC::Display();
  }
};

TEST_F(Reporter, FewerThanTenStepsNeverTouchTheCaption) {
  {
    CountingReporter r(L"SetODLB_D_I ...", 5);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(r.Step());
    EXPECT_EQ(r.displays, 0);
    EXPECT_EQ(Caption(), L"Kelpa menu");
  }
  EXPECT_EQ(Caption(), L"Kelpa menu");
}

TEST_F(Reporter, CaptionShowsTitleCaptionCounterAndBarThenIsRestored) {
  {
    MessageMFC r(L"SetODLB_D_I ...", 40);
    for (int i = 0; i < 12; ++i) r.Step();
    // 12 of 40 is 7.5 of 25 stars: 7 stars and 18 dots.
    EXPECT_EQ(Caption(), L"Kelpa menu    SetODLB_D_I ...  ( 12 / 40 )  *******..................  ");
    EXPECT_EQ(r.GetCounterText(), L"( 12 / 40 )");
    EXPECT_EQ(r.ScaledProgress(100), 30u);
  }
  EXPECT_EQ(Caption(), L"Kelpa menu");
}

TEST_F(Reporter, DisplaysAtMostOncePerWholePercent) {
  CountingReporter r(L"x", 1000);
  for (int i = 0; i < 9; ++i) r.Step();
  EXPECT_EQ(r.displays, 0);  // 0 % throughout
  r.Step();                  // 10 of 1000: 1 %
  EXPECT_EQ(r.displays, 1);
  r.Step();
  r.Step();  // 11 and 12 of 1000: still 1 %
  EXPECT_EQ(r.displays, 1);
}

TEST_F(Reporter, DisplaysAtMostOncePer100Milliseconds) {
  step_ = 0;  // time stands still
  CountingReporter r(L"x", 40);
  for (int i = 0; i < 10; ++i) r.Step();
  EXPECT_EQ(r.displays, 0);
  EXPECT_EQ(Caption(), L"Kelpa menu");
  now_ += 100;
  r.Step();
  EXPECT_EQ(r.displays, 1);
}

TEST_F(Reporter, StepsTakenInBatchesShowWhatSingleStepsWouldAtTheBatchEnds) {
  {
    CountingReporter r(L"SetODLB_D_I ...", 1000);
    r.StepBy(4);  // 0 %: nothing shown yet
    EXPECT_EQ(r.displays, 0);
    EXPECT_EQ(Caption(), L"Kelpa menu");
    r.StepBy(252);
    EXPECT_EQ(r.displays, 1);
    // 256 of 1000 is 6.4 of 25 stars.
    EXPECT_EQ(Caption(), L"Kelpa menu    SetODLB_D_I ...  ( 256 / 1000 )  ******...................  ");
    r.StepBy(3);  // 259 of 1000: still 25 %
    EXPECT_EQ(r.displays, 1);
    EXPECT_TRUE(r.StepBy(0));
    r.StepBy(741);
    EXPECT_EQ(r.displays, 2);
    EXPECT_EQ(Caption(), L"Kelpa menu    SetODLB_D_I ...  ( 1000 / 1000 )  *************************  ");
    EXPECT_EQ(MessageBase::OverallDone(), 1000u);
    // Past the total the position wraps as single steps wrap it.
    r.StepBy(3);
    EXPECT_EQ(r.GetPosition(), 2u);
  }
  EXPECT_EQ(Caption(), L"Kelpa menu");
  MessageMFC few(L"x", 5);
  EXPECT_FALSE(few.StepBy(5));  // fewer than ten steps count nothing
}

TEST_F(Reporter, WhileQuietItCountsButLeavesTheCaptionAloneAndShowsAgainAfterwards) {
  {
    QuietProgress quiet;
    MessageMFC r(L"SetODLB_D_I ...", 40);
    for (int i = 0; i < 40; ++i) {
      r.Step();
      EXPECT_EQ(Caption(), L"Kelpa menu") << i;
    }
    EXPECT_EQ(MessageBase::OverallDone(), 40u);
  }
  MessageMFC r(L"x", 10);
  r.Step();
  EXPECT_NE(Caption(), L"Kelpa menu") << "the quiet ended with its scope";
}

TEST_F(Reporter, NestedReportersShareOneOverallCount) {
  {
    MessageMFC outer(L"outer", 10);
    {
      MessageMFC inner(L"inner", 20);
      EXPECT_EQ(MessageBase::OverallTotal(), 30u);
      inner.Step();
      inner.Step();
      outer.Step();
      EXPECT_EQ(MessageBase::OverallDone(), 3u);
      EXPECT_EQ(outer.GetOverallCounterText(), L"( 3 / 30 )");
    }
    EXPECT_EQ(MessageBase::OverallTotal(), 30u);
    EXPECT_EQ(MessageBase::LiveCount(), 1);
  }
  EXPECT_EQ(MessageBase::OverallTotal(), 0u);
  EXPECT_EQ(MessageBase::OverallDone(), 0u);
  EXPECT_EQ(MessageBase::LiveCount(), 0);
}

TEST_F(Reporter, StepPastTheTotalWrapsAndShowPastTheTotalIsIgnored) {
  MessageMFC r(L"x", 10);
  for (int i = 0; i < 10; ++i) r.Step();
  EXPECT_EQ(r.GetPosition(), 10u);
  r.Step();
  EXPECT_EQ(r.GetPosition(), 0u);
  EXPECT_FALSE(r.Show(11));
  EXPECT_EQ(r.GetPosition(), 0u);
}

// A reporter on another thread must leave the window alone: asking the window from there waits
// for the window's thread, which may itself be waiting for the reporter's thread (the start's
// disk scan runs while the dialog is made, and the dialog waits for it; closing waits for the
// daily check).
TEST_F(Reporter, AReporterOnAnotherThreadCountsButLeavesTheWindowAloneWhileTheWindowsThreadWaits) {
  std::atomic<bool> done{false};
  uint64_t counted = 0;
  bool shown = true;
  std::thread worker([&] {
    {
      MessageMFC r(L"Enumerate files ...", 40);
      for (int i = 0; i < 40; ++i) r.Step();
      shown = r.DisplayInCaption();
      counted = MessageBase::OverallDone();
    }
    done = true;
  });
  // The window's thread answers nothing meanwhile, as one waiting for the worker would not.
  const DWORD start = ::GetTickCount();
  while (!done && ::GetTickCount() - start < 5000) ::Sleep(1);
  const bool finished = done;
  // A reporter stuck on the window is let go, so that the test ends either way.
  for (MSG m; !done; ::Sleep(1))
    while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&m);
  worker.join();
  EXPECT_TRUE(finished) << "the reporter waited for the window's thread";
  EXPECT_FALSE(shown);
  EXPECT_EQ(counted, 40u);
  EXPECT_EQ(Caption(), L"Kelpa menu");
}

// Nested loops of one thread share one overall count; a loop on another thread (the daily
// check, the start's scan) neither adds to it nor ends it.
TEST(ReporterCounters, LoopsOnAnotherThreadLeaveThisThreadsOverallCountAlone) {
  testing_support::FreshProcessState fresh;
  MessageMFC outer(L"outer", 40);
  for (int i = 0; i < 10; ++i) outer.Step();
  std::thread worker([] {
    MessageBase::ResetLiveCount();  // as a retried file open does
    for (int loop = 0; loop < 3; ++loop) {
      MessageMFC r(L"elsewhere", 100);
      for (int i = 0; i < 100; ++i) r.Step();
    }
  });
  worker.join();
  EXPECT_EQ(MessageBase::LiveCount(), 1);
  EXPECT_EQ(MessageBase::OverallTotal(), 40u);
  EXPECT_EQ(MessageBase::OverallDone(), 10u);
  {
    MessageMFC inner(L"inner", 20);
    EXPECT_EQ(MessageBase::LiveCount(), 2);
    EXPECT_EQ(MessageBase::OverallTotal(), 60u);
  }
}

TEST(ReporterWithoutWindow, RunsSilently) {
  testing_support::FreshProcessState fresh;
  ASSERT_EQ(win::MainWindowHandle(), nullptr);
  MessageMFC r(L"x", 50);
  for (int i = 0; i < 50; ++i) r.Step();
  EXPECT_FALSE(r.DisplayInCaption());
  EXPECT_EQ(r.GetPosition(), 50u);
}

TEST(ReporterCounters, AResetStartsTheOverallCountAfresh) {
  testing_support::FreshProcessState fresh;
  auto leftover = std::make_unique<MessageMFC>(L"left over", 30);
  leftover->Step();
  ASSERT_EQ(MessageBase::LiveCount(), 1);
  seams::ResetProcessState();
  EXPECT_EQ(MessageBase::LiveCount(), 0);
  EXPECT_EQ(MessageBase::OverallTotal(), 0u);
  EXPECT_EQ(MessageBase::OverallDone(), 0u);
  {
    MessageMFC r(L"next", 20);
    EXPECT_EQ(MessageBase::OverallTotal(), 20u);
  }
  leftover.reset();
  EXPECT_EQ(MessageBase::LiveCount(), 0);
}

}  // namespace
