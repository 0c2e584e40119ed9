#include "util/progress.h"

#include <gtest/gtest.h>

#include <memory>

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

DWORD g_now = 1000;
DWORD g_step = 0;  // how far the clock moves per reading
DWORD FakeClock() { return g_now += g_step; }

class Reporter : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000;
    g_step = 150;  // past the 100 ms throttle at every reading
    old_clock_ = MessageBase::SetClock(&FakeClock);
    host_ = std::make_unique<HostWindow>(L"Kelpa menu");
    app_.SetMainWindow(host_.get());
  }
  void TearDown() override {
    app_.SetMainWindow(nullptr);
    MessageBase::SetClock(old_clock_);
  }
  std::wstring Caption() const { return host_->GetText(); }

  TestApp app_;
  std::unique_ptr<HostWindow> host_;
  MessageBase::Clock old_clock_ = nullptr;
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
  g_step = 0;  // time stands still
  CountingReporter r(L"x", 40);
  for (int i = 0; i < 10; ++i) r.Step();
  EXPECT_EQ(r.displays, 0);
  EXPECT_EQ(Caption(), L"Kelpa menu");
  g_now += 100;
  r.Step();
  EXPECT_EQ(r.displays, 1);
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

TEST(ReporterWithoutWindow, RunsSilently) {
  ASSERT_EQ(win::MainWindowHandle(), nullptr);
  MessageMFC r(L"x", 50);
  for (int i = 0; i < 50; ++i) r.Step();
  EXPECT_FALSE(r.DisplayInCaption());
  EXPECT_EQ(r.GetPosition(), 50u);
}

}  // namespace
