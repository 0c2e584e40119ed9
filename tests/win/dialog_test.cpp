#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "test_dialog.h"
#include "win/window.h"

namespace {

constexpr WORD kThrowingCommand = 900;

class ReflectingList : public win::ListBox {
 public:
  int drawn = 0;
  bool OnReflect(UINT msg, WPARAM, LPARAM lp, LRESULT& result) override {
    if (msg != WM_DRAWITEM) return false;
    last_item = reinterpret_cast<DRAWITEMSTRUCT*>(lp)->itemID;
    ++drawn;
    result = TRUE;
    return true;
  }
  UINT last_item = 0;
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
  void DoDataExchange(win::DataExchange& dx) override {
    win::DDX_Control(dx, IDC_TEST_LIST, list);
    win::DDX_Control(dx, IDC_TEST_EDIT, edit);
    win::DDX_Text(dx, IDC_TEST_EDIT, text);
  }
  BOOL OnInitDialog() override {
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
    return false;
  }
  bool OnCommand(WORD id, WORD, HWND) override {
    if (id == kThrowingCommand) throw std::runtime_error("handler failed");
    return false;
  }
};

void Post(HWND dlg, WORD id) { ::PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

TEST(Dialog, DataExchangeShowsMembersAndOkReadsThemBack) {
  TestDialog dlg;
  std::wstring shown;
  dlg.on_init = [&](TestDialog& d) {
    shown = d.edit.GetText();
    d.edit.SetText(L"changed ＭＳ");
    Post(d.Hwnd(), IDOK);
  };
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(shown, L"hello");
  EXPECT_EQ(dlg.text, L"changed ＭＳ");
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
    answer = ::SendMessageW(d.Hwnd(), WM_DRAWITEM, IDC_TEST_LIST, reinterpret_cast<LPARAM>(&dis));
    Post(d.Hwnd(), IDCANCEL);
  };
  dlg.DoModal();
  EXPECT_GE(dlg.list.drawn, 1);
  EXPECT_EQ(dlg.list.last_item, 7u);
  EXPECT_EQ(answer, TRUE);
}

TEST(Dialog, ExceptionInAHandlerDoesNotEndTheDialog) {
  TestDialog dlg;
  dlg.on_init = [&](TestDialog& d) {
    Post(d.Hwnd(), kThrowingCommand);
    Post(d.Hwnd(), IDCANCEL);
  };
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

class TestApp : public win::App {
 public:
  HWND seen_main = nullptr;
  BOOL InitInstance() override {
    TestDialog dlg;
    SetMainWindow(&dlg);
    dlg.on_init = [&](TestDialog& d) {
      seen_main = win::MainWindowHandle();
      Post(d.Hwnd(), IDCANCEL);
    };
    dlg.DoModal();
    after_close = win::MainWindowHandle();
    SetMainWindow(nullptr);
    return FALSE;
  }
  HWND after_close = reinterpret_cast<HWND>(1);
};

TEST(App, MainWindowIsTheRunningDialogAndNoneAfterItCloses) {
  EXPECT_EQ(win::MainWindowHandle(), nullptr);
  TestApp app;
  EXPECT_EQ(win::App::Get(), &app);
  EXPECT_EQ(app.Run(::GetModuleHandleW(nullptr)), 0);
  EXPECT_NE(app.seen_main, nullptr);
  EXPECT_EQ(app.after_close, nullptr);
}

}  // namespace
