// The control layer: which windows a control object may take for its own, and how a message
// whose handler throws reaches the window's own procedure.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "scoped_override.h"
#include "win/window.h"

namespace {

constexpr UINT kOuter = WM_APP + 11;
constexpr UINT kInner = WM_APP + 12;
constexpr UINT kPlain = WM_APP + 13;

// What the windows' own procedure got, by message.
std::map<UINT, int>& Received() {
  static std::map<UINT, int> received;
  return received;
}

// The window's own procedure: counts the test messages; the outer one sends the inner one
// from inside its processing, as a list box sends notifications while it works.
LRESULT CALLBACK CountingProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg >= kOuter && msg <= kPlain) {
    ++Received()[msg];
    if (msg == kOuter) ::SendMessageW(wnd, kInner, 0, 0);
    return 7;
  }
  return ::DefWindowProcW(wnd, msg, wp, lp);
}

HWND CountingWindow() {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &CountingProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KelpaControlTestWindow";
    return ::RegisterClassW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return ::CreateWindowExW(0, L"KelpaControlTestWindow", L"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                           ::GetModuleHandleW(nullptr), nullptr);
}

class OwnWindow {
 public:
  OwnWindow() : hwnd_(CountingWindow()) {}
  ~OwnWindow() { ::DestroyWindow(hwnd_); }
  HWND get() const { return hwnd_; }

 private:
  HWND hwnd_;
};

// A control whose handling of each message the test chooses.
class ScriptedControl : public win::Control {
 public:
  std::function<bool(ScriptedControl&, UINT, LRESULT&)> handler = [](ScriptedControl&, UINT, LRESULT&) { return false; };
  int seen = 0;
  LRESULT PassOn(UINT msg) { return DefaultProc(msg, 0, 0); }

 protected:
  bool OnMessage(UINT msg, WPARAM, LPARAM, LRESULT& result) override {
    if (msg < kOuter || msg > kPlain) return false;
    ++seen;
    return handler(*this, msg, result);
  }
};

struct Reports {
  std::vector<std::wstring> lines;
  testing_support::ScopedOverride<win::FailureReporter> reporter{
      &win::SetFailureReporter, [this](const std::wstring& line) { lines.push_back(line); }};
};

TEST(ControlAttach, AWindowWhoseUserDataIsTakenIsRefusedAndKeepsItsData) {
  OwnWindow window;
  ScriptedControl first;
  ASSERT_TRUE(first.Attach(window.get()));
  ASSERT_TRUE(first.SubclassWindow());

  // A second object on the same window: refused, and the first one still answers alone,
  // without its messages coming round again.
  ScriptedControl second;
  EXPECT_FALSE(second.Attach(window.get()));
  EXPECT_FALSE(second.SubclassWindow());
  Received().clear();
  EXPECT_EQ(::SendMessageW(window.get(), kPlain, 0, 0), 7);
  EXPECT_EQ(first.seen, 1);
  EXPECT_EQ(second.seen, 0);
  EXPECT_EQ(Received()[kPlain], 1);

  // Once the first has let go, the window is free again.
  first.Detach();
  EXPECT_TRUE(second.Attach(window.get()));
  second.Detach();

  // A host window keeps its own object in the same place; another window's maker keeps
  // something of its own there.
  win::ReflectingHost host;
  const LONG_PTR hostData = ::GetWindowLongPtrW(host.Hwnd(), GWLP_USERDATA);
  ASSERT_NE(hostData, 0);
  ScriptedControl onHost;
  EXPECT_FALSE(onHost.Attach(host.Hwnd()));
  EXPECT_EQ(::GetWindowLongPtrW(host.Hwnd(), GWLP_USERDATA), hostData);

  OwnWindow foreign;
  ::SetWindowLongPtrW(foreign.get(), GWLP_USERDATA, 0x5150);
  ScriptedControl onForeign;
  EXPECT_FALSE(onForeign.Attach(foreign.get()));
  EXPECT_EQ(::GetWindowLongPtrW(foreign.get(), GWLP_USERDATA), 0x5150);
}

TEST(ControlAttach, AWindowAlreadyRoutedThroughTheLayerIsNotSubclassedAgain) {
  OwnWindow window;
  ScriptedControl first;
  ASSERT_TRUE(first.Attach(window.get()));
  ASSERT_TRUE(first.SubclassWindow());
  // Its user data wiped by someone else: a new object may attach, but routing the window
  // through the layer a second time would send every message round in a circle.
  ::SetWindowLongPtrW(window.get(), GWLP_USERDATA, 0);
  ScriptedControl second;
  ASSERT_TRUE(second.Attach(window.get()));
  EXPECT_FALSE(second.SubclassWindow());
  second.Detach();
  ::SetWindowLongPtrW(window.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&first));
}

// However a handler ends, the window's own procedure gets each message exactly once, or not
// at all when the handler answered it; a throw is reported, never passed to the system.
TEST(ControlMessages, AThrowingHandlerNeverRunsTheOwnProcedureTwice) {
  using Handler = std::function<bool(ScriptedControl&, UINT, LRESULT&)>;
  struct Case {
    const char* what;
    Handler handler;
    int outer, inner, reports;
  } const cases[] = {
      {"answers itself", [](ScriptedControl&, UINT msg, LRESULT& r) { r = 1; return msg == kOuter; }, 0, 0, 0},
      {"leaves both alone", [](ScriptedControl&, UINT, LRESULT&) { return false; }, 1, 1, 0},
      {"passes on, then throws",
       [](ScriptedControl& c, UINT msg, LRESULT& r) -> bool {
         r = c.PassOn(msg);
         throw std::runtime_error("after");
       },
       1, 1, 2},
      {"throws before passing on", [](ScriptedControl&, UINT, LRESULT&) -> bool { throw std::runtime_error("before"); },
       1, 1, 2},
      // The inner message, sent while the outer one is passed on, throws without passing on:
      // it gets its own processing, and the outer one's is still not repeated.
      {"inner throws inside the outer's processing",
       [](ScriptedControl& c, UINT msg, LRESULT& r) -> bool {
         if (msg == kInner) throw std::runtime_error("inner");
         r = c.PassOn(msg);
         throw std::runtime_error("outer");
       },
       1, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reports reports;
    OwnWindow window;
    ScriptedControl control;
    control.handler = c.handler;
    ASSERT_TRUE(control.Attach(window.get()));
    ASSERT_TRUE(control.SubclassWindow());
    Received().clear();
    ::SendMessageW(window.get(), kOuter, 0, 0);
    EXPECT_EQ(Received()[kOuter], c.outer);
    EXPECT_EQ(Received()[kInner], c.inner);
    EXPECT_EQ(static_cast<int>(reports.lines.size()), c.reports);
    // The control goes on working.
    control.handler = [](ScriptedControl&, UINT, LRESULT&) { return false; };
    EXPECT_EQ(::SendMessageW(window.get(), kPlain, 0, 0), 7);
    EXPECT_EQ(Received()[kPlain], 1);
  }
}

}  // namespace
