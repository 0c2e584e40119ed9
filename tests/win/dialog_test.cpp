/*
 * Tests the win dialog layer: TestDialog is a modal dialog from IDD_TEST whose list and edit are
 * bound by DoDataExchange, and whose on_init hook runs inside OnInitDialog to act on the live
 * dialog and post a command that closes it. Owner-draw, measure and notify requests sent to a
 * parent are reflected to the attached control object's OnReflect, but only for controls the
 * parent itself attached; ReflectingHost keeps that set in Controls. Exceptions from dialog,
 * control, host and InitInstance handlers are each reported once through the failure reporter, and
 * App tracks the main window.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "scoped_override.h"
#include "test_dialog.h"
#include "win/window.h"

namespace {

// A command id that TestDialog answers by throwing.
constexpr WORD kThrowingCommand = 900;

// Counts each reflected request and answers with values (TRUE, 5) that a parent would not give by
// default, so a test can tell reflection took place; any other request is left unhandled.
class ReflectingList : public win::ListBox {
 public:
  int drawn = 0;
  int measured = 0;
  int notified = 0;
  bool OnReflect(UINT msg, WPARAM, LPARAM lp, LRESULT& result) override {
    if (msg == WM_MEASUREITEM) {
      ++measured;
      result = TRUE;
      return true;
    }
    if (msg == WM_NOTIFY) {
      ++notified;
      result = 5;
      return true;
    }
    if (msg != WM_DRAWITEM) return false;
    // The item id shows that the sender's own DRAWITEMSTRUCT reached the control.
    last_item = reinterpret_cast<DRAWITEMSTRUCT*>(lp)->itemID;
    ++drawn;
    result = TRUE;
    return true;
  }
  UINT last_item = 0;
};

// Collects what the window layer reports for the life of the object.
struct Reports {
  std::vector<std::wstring> lines;
  // The previous reporter is restored when the object is destroyed.
  testing_support::ScopedOverride<win::FailureReporter> reporter{
      &win::SetFailureReporter, [this](const std::wstring& line) { lines.push_back(line); }};
};

class TestDialog : public win::Dialog {
 public:
  TestDialog() : win::Dialog(IDD_TEST) {}
  std::wstring text = L"hello";
  ReflectingList list;
  win::Edit edit;
  bool initialised = false;
  bool measured_before_init = false;
  std::function<void(TestDialog&)> on_init;

 protected:
  // DDX_Control binds each member object to its child window; DDX_Text moves text into the edit
  // when the dialog opens and back into text when OK ends it.
  void DoDataExchange(win::DataExchange& dx) override {
    win::DDX_Control(dx, IDC_TEST_LIST, list);
    win::DDX_Control(dx, IDC_TEST_EDIT, edit);
    win::DDX_Text(dx, IDC_TEST_EDIT, text);
  }
  BOOL OnInitDialog() override {
    // on_init runs after the base call, by which time the controls are already bound and filled,
    // as the "hello" read in the first test shows.
    win::Dialog::OnInitDialog();
    initialised = true;
    if (on_init) on_init(*this);
    return TRUE;
  }
  bool OnMessage(UINT msg, WPARAM, LPARAM lp, INT_PTR& result) override {
    // A fixed owner-draw list is measured while the dialog is being created.
    if (msg == WM_MEASUREITEM && !initialised) {
      measured_before_init = true;
      reinterpret_cast<MEASUREITEMSTRUCT*>(lp)->itemHeight = 33;
      result = TRUE;
      return true;
    }
    // Unhandled messages go on to the layer's own processing.
    return false;
  }
  bool OnCommand(WORD id, WORD, HWND) override {
    // WM_COMMAND is 0x0111, the code that the dialog's report names.
    if (id == kThrowingCommand) throw std::runtime_error("handler failed");
    return false;
  }
};

// Posted, not sent, so the command is handled by the modal loop after on_init has returned.
void Post(HWND dlg, WORD id) { ::PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

TEST(Dialog, DataExchangeShowsMembersAndOkReadsThemBack) {
  TestDialog dlg;
  std::wstring shown;
  dlg.on_init = [&](TestDialog& d) {
    shown = d.edit.GetText();
    // Full-width characters check that non-ASCII text survives the round trip back to text.
    d.edit.SetText(L"changed ＭＳ");
    Post(d.Hwnd(), IDOK);
  };
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(shown, L"hello");
  EXPECT_EQ(dlg.text, L"changed ＭＳ");
  // Once DoModal returns, the object holds no window handle.
  EXPECT_EQ(dlg.Hwnd(), nullptr);
}

TEST(Dialog, MeasureRequestBeforeInitialisationReachesTheDialogObject) {
  TestDialog dlg;
  int height = 0;
  dlg.on_init = [&](TestDialog& d) {
    height = d.list.GetItemHeight(0);
    Post(d.Hwnd(), IDCANCEL);
  };
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(dlg.measured_before_init);
  EXPECT_EQ(height, 33);
}

TEST(Dialog, DrawRequestIsReflectedToTheControlObject) {
  TestDialog dlg;
  LRESULT answer = 0;
  dlg.on_init = [&](TestDialog& d) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_LISTBOX;
    dis.CtlID = IDC_TEST_LIST;
    dis.itemID = 7;
    dis.hwndItem = d.list.Hwnd();
    // Sent, so the reflected answer comes straight back.
    answer = ::SendMessageW(d.Hwnd(), WM_DRAWITEM, IDC_TEST_LIST, reinterpret_cast<LPARAM>(&dis));
    Post(d.Hwnd(), IDCANCEL);
  };
  dlg.DoModal();
  EXPECT_GE(dlg.list.drawn, 1);
  EXPECT_EQ(dlg.list.last_item, 7u);
  EXPECT_EQ(answer, TRUE);
}

TEST(Dialog, NotificationIsReflectedToTheAttachedControlWithItsAnswer) {
  TestDialog dlg;
  LRESULT answer = 0;
  dlg.on_init = [&](TestDialog& d) {
    // The fields are the sending window, its id and the notification code.
    NMHDR header{d.list.Hwnd(), IDC_TEST_LIST, 0x4321};  // a code of the test's own
    answer = ::SendMessageW(d.Hwnd(), WM_NOTIFY, IDC_TEST_LIST, reinterpret_cast<LPARAM>(&header));
    Post(d.Hwnd(), IDCANCEL);
  };
  dlg.DoModal();
  EXPECT_EQ(dlg.list.notified, 1);
  EXPECT_EQ(answer, 5);
}

TEST(Dialog, RequestsForChildrenTheDialogDidNotAttachAreNotReflected) {
  constexpr int kOutsiderId = 77, kStrangerId = 78;
  TestDialog dlg;
  // Attached in on_init with its own Attach, never through the dialog's data exchange.
  ReflectingList outsider;  // attached to a child of the dialog, but not by the dialog
  LRESULT drawAnswer = -1, measureAnswer = -1, strangerAnswer = -1;
  dlg.on_init = [&](TestDialog& d) {
    // Posted first: it is handled only after this returns, and a failed assertion below
    // returns early, which must end the dialog rather than leave it waiting.
    Post(d.Hwnd(), IDCANCEL);
    HWND child = ::CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | LBS_OWNERDRAWVARIABLE, 0, 0, 50, 50, d.Hwnd(),
                                   reinterpret_cast<HMENU>(kOutsiderId), nullptr, nullptr);
    // Another child whose user data holds something that is no control object at all.
    HWND stranger = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, d.Hwnd(),
                                      reinterpret_cast<HMENU>(kStrangerId), nullptr, nullptr);
    ::SetWindowLongPtrW(stranger, GWLP_USERDATA, 0x1234);
    ASSERT_TRUE(outsider.Attach(child));
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_LISTBOX;
    dis.CtlID = kOutsiderId;
    dis.hwndItem = child;
    drawAnswer = ::SendMessageW(d.Hwnd(), WM_DRAWITEM, kOutsiderId, reinterpret_cast<LPARAM>(&dis));
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = ODT_LISTBOX;
    mis.CtlID = kOutsiderId;
    measureAnswer = ::SendMessageW(d.Hwnd(), WM_MEASUREITEM, kOutsiderId, reinterpret_cast<LPARAM>(&mis));
    dis.CtlID = kStrangerId;
    dis.hwndItem = stranger;
    strangerAnswer = ::SendMessageW(d.Hwnd(), WM_DRAWITEM, kStrangerId, reinterpret_cast<LPARAM>(&dis));
  };
  dlg.DoModal();
  EXPECT_EQ(outsider.drawn, 0);
  EXPECT_EQ(outsider.measured, 0);
  // FALSE is the answer for a request that no control object took.
  EXPECT_EQ(drawAnswer, FALSE);
  EXPECT_EQ(measureAnswer, FALSE);
  EXPECT_EQ(strangerAnswer, FALSE);
}

TEST(ControlHost, ForgetsAControlThatDetachesAndAControlOutlivesItsHost) {
  ReflectingList survivor;
  {
    win::ReflectingHost host;
    ASSERT_NE(host.Hwnd(), nullptr);
    HWND a = ::CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD, 0, 0, 50, 50, host.Hwnd(), nullptr, nullptr, nullptr);
    HWND b = ::CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD, 0, 0, 50, 50, host.Hwnd(), nullptr, nullptr, nullptr);
    {
      ReflectingList passing;
      // Attaching through the host records the object in the host's Controls by window.
      ASSERT_TRUE(host.Attach(passing, a));
      EXPECT_EQ(host.Controls().Find(a), &passing);
      // A control object already bound to one window cannot take a second.
      EXPECT_FALSE(host.Attach(passing, b)) << "one window per control object";
    }
    // Destroying the object takes it out of the host's set.
    EXPECT_EQ(host.Controls().Find(a), nullptr) << "a control that went is forgotten";
    ASSERT_TRUE(host.Attach(survivor, b));
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_LISTBOX;
    dis.itemID = 3;
    dis.hwndItem = b;
    // Neither wParam nor CtlID is set here, yet the request reaches survivor through hwndItem.
    EXPECT_EQ(::SendMessageW(host.Hwnd(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis)), TRUE);
    EXPECT_EQ(survivor.last_item, 3u);
  }
  survivor.Detach();  // its host has gone: there is nothing left to tell
  EXPECT_EQ(survivor.Hwnd(), nullptr);
}

TEST(Dialog, ExceptionInAHandlerDoesNotEndTheDialogAndIsReportedOnce) {
  Reports reports;
  TestDialog dlg;
  dlg.on_init = [&](TestDialog& d) {
    Post(d.Hwnd(), kThrowingCommand);
    Post(d.Hwnd(), IDCANCEL);
  };
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ASSERT_EQ(reports.lines.size(), 1u);
  // Only the posted throwing command is reported; the dialog stays open until IDCANCEL arrives.
  EXPECT_EQ(reports.lines[0], L"dialog message 0x0111: handler failed");
}

// A list whose own message and reflected drawing request both throw.
class ThrowingList : public win::ListBox {
 public:
  // WM_APP + 1, which is 0x8001 in the report below.
  static constexpr UINT kThrowingMessage = WM_APP + 1;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override {
    if (msg == kThrowingMessage) throw std::runtime_error("control failed");
    // Other messages go on to the list box's own handling.
    return win::ListBox::OnMessage(msg, wp, lp, result);
  }
  bool OnReflect(UINT msg, WPARAM, LPARAM, LRESULT&) override {
    if (msg == WM_DRAWITEM) throw std::runtime_error("drawing failed");
    return false;
  }
};

TEST(ControlHost, ExceptionsInAControlAreReportedOnceAndTheControlGoesOnWorking) {
  Reports reports;
  win::ReflectingHost host;
  ASSERT_NE(host.Hwnd(), nullptr);
  // LBS_HASSTRINGS keeps the text that LB_ADDSTRING adds; the id 5 is what the draw request names.
  HWND child = ::CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | LBS_HASSTRINGS, 0, 0, 50, 50, host.Hwnd(),
                                 reinterpret_cast<HMENU>(5), nullptr, nullptr);
  ThrowingList list;
  ASSERT_TRUE(host.Attach(list, child));
  // Subclassing routes the child's own messages through OnMessage; without it the throwing message
  // would never reach the object.
  ASSERT_TRUE(list.SubclassWindow());
  // The control's own message: caught, reported, and answered by the list's own procedure.
  EXPECT_EQ(::SendMessageW(child, ThrowingList::kThrowingMessage, 0, 0), 0);
  // The parent's reflected request: caught, reported, and answered as unhandled.
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_LISTBOX;
  dis.CtlID = 5;
  dis.hwndItem = child;
  // 0x002b is WM_DRAWITEM, reported with the host's prefix.
  EXPECT_EQ(::SendMessageW(host.Hwnd(), WM_DRAWITEM, 5, reinterpret_cast<LPARAM>(&dis)), FALSE);
  EXPECT_EQ(reports.lines, (std::vector<std::wstring>{L"control message 0x8001: control failed",
                                                      L"host message 0x002b: drawing failed"}));
  // Still a working list afterwards.
  EXPECT_EQ(::SendMessageW(child, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"still here")), 0);
  // One item after the add shows the list still processes messages after both throws.
  EXPECT_EQ(::SendMessageW(child, LB_GETCOUNT, 0, 0), 1);
}

class TestApp : public win::App {
 public:
  HWND seen_main = nullptr;
  BOOL InitInstance() override {
    TestDialog dlg;
    // The local dialog is named main window before DoModal creates its window.
    SetMainWindow(&dlg);
    dlg.on_init = [&](TestDialog& d) {
      // While the dialog runs, the main-window handle is its window's.
      seen_main = win::MainWindowHandle();
      Post(d.Hwnd(), IDCANCEL);
    };
    dlg.DoModal();
    // After DoModal the main window object is still set, but its handle is null because the window
    // has gone.
    after_close = win::MainWindowHandle();
    SetMainWindow(nullptr);
    // Run gives 0 for this case, in which InitInstance returns FALSE.
    return FALSE;
  }
  // Starts as a non-null value, so a null after the run shows it was really written.
  HWND after_close = reinterpret_cast<HWND>(1);
};

TEST(App, MainWindowIsTheRunningDialogAndNoneAfterItCloses) {
  EXPECT_EQ(win::MainWindowHandle(), nullptr);
  TestApp app;
  // Constructing the app makes it the one that App::Get returns.
  EXPECT_EQ(win::App::Get(), &app);
  EXPECT_EQ(app.Run(::GetModuleHandleW(nullptr)), 0);
  EXPECT_NE(app.seen_main, nullptr);
  EXPECT_EQ(app.after_close, nullptr);
}

// InitInstance that throws what the test gives it, after making a dialog its main window.
class ThrowingApp : public win::App {
 public:
  explicit ThrowingApp(std::function<void()> thrower) : thrower_(std::move(thrower)) {}
  BOOL InitInstance() override {
    TestDialog dlg;
    SetMainWindow(&dlg);
    // Throws while the dialog on the stack is still the main window; unwinding destroys it, and
    // Run must not keep pointing at it.
    thrower_();
    return TRUE;
  }

 private:
  std::function<void()> thrower_;
};

TEST(App, AnyExceptionFromInitInstanceEndsRunWithFailureReportedOnce) {
  struct Case {
    std::function<void()> thrower;
    std::wstring report;
  };
  const Case cases[] = {
      {[] { throw std::runtime_error("no window"); }, L"InitInstance: no window"},
      {[] { throw 42; }, L"InitInstance: unknown exception"},
  };
  for (const Case& c : cases) {
    Reports reports;
    ThrowingApp app(c.thrower);
    // Run returns 1 whenever InitInstance throws, whatever was thrown.
    EXPECT_EQ(app.Run(::GetModuleHandleW(nullptr)), 1);
    EXPECT_EQ(app.MainWindow(), nullptr) << "the dialog it named is gone";
    EXPECT_EQ(reports.lines, std::vector<std::wstring>{c.report});
  }
}

TEST(FailureReporter, DefaultWritesOneLineToStandardError) {
  testing::internal::CaptureStderr();
  // With no override installed, the default reporter writes the line to standard error.
  win::ReportFailure(L"dialog message 0x0111: broken");
  std::string out = testing::internal::GetCapturedStderr();
  std::erase(out, '\r');  // a text-mode stream may end the line in CR LF
  EXPECT_EQ(out, "dialog message 0x0111: broken\n");
}

}  // namespace
