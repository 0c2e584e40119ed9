#include "win/window.h"


#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

namespace win {

namespace {

// The dialog being created on this thread: messages that arrive before WM_INITDIALOG
// (WM_SETFONT, WM_MEASUREITEM of fixed owner-draw lists) still reach their object.
thread_local Dialog* t_creating = nullptr;

// Messages whose answer a dialog procedure returns directly instead of through DWLP_MSGRESULT.
bool ReturnsDirectly(UINT msg) {
  switch (msg) {
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM: case WM_VKEYTOITEM: case WM_CHARTOITEM: case WM_QUERYDRAGICON:
    case WM_INITDIALOG:
      return true;
    default:
      return false;
  }
}

}  // namespace

App* App::current_ = nullptr;

App::App() noexcept { current_ = this; }

App::~App() {
  if (current_ == this) current_ = nullptr;
}

int App::Run(HINSTANCE instance) {
  instance_ = instance;
  BOOL keepRunning = FALSE;
  try {
    keepRunning = InitInstance();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "InitInstance: %s\n", e.what());
    return 1;
  }
  main_ = nullptr;
  if (!keepRunning) return 0;
  // A program whose InitInstance returns TRUE runs a plain message loop until WM_QUIT.
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

HWND MainWindowHandle() noexcept {
  App* app = App::Get();
  if (!app || !app->MainWindow()) return nullptr;
  HWND wnd = app->MainWindow()->Hwnd();
  return wnd && ::IsWindow(wnd) ? wnd : nullptr;
}

HINSTANCE ResourceInstance() noexcept {
  App* app = App::Get();
  if (app && app->Instance()) return app->Instance();
  return ::GetModuleHandleW(nullptr);
}

std::wstring GetWindowTextOf(HWND wnd) {
  if (!wnd) return {};
  int len = ::GetWindowTextLengthW(wnd);
  if (len <= 0) return {};
  std::vector<wchar_t> buf(static_cast<size_t>(len) + 1);
  int got = ::GetWindowTextW(wnd, buf.data(), len + 1);
  return std::wstring(buf.data(), got > 0 ? static_cast<size_t>(got) : 0);
}

// ---- Control ----

Control::~Control() { Detach(); }

// The control object lives in the window's user data: it is read on every message, and
// window properties cost a round trip to the window server on some systems.
bool Control::SubclassWindow() noexcept {
  if (!hwnd_) return false;
  if (old_proc_) return true;
  old_proc_ = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Control::SubclassProc)));
  return old_proc_ != nullptr;
}

bool Control::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

LRESULT Control::DefaultProc(UINT msg, WPARAM wp, LPARAM lp) noexcept {
  return old_proc_ ? ::CallWindowProcW(old_proc_, hwnd_, msg, wp, lp) : ::DefWindowProcW(hwnd_, msg, wp, lp);
}

LRESULT CALLBACK Control::SubclassProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<Control*>(::GetWindowLongPtrW(wnd, GWLP_USERDATA));
  if (!self || !self->old_proc_) return ::DefWindowProcW(wnd, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    WNDPROC old = std::exchange(self->old_proc_, nullptr);
    ::SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    return ::CallWindowProcW(old, wnd, msg, wp, lp);
  }
  LRESULT result = 0;
  try {
    if (self->OnMessage(msg, wp, lp, result)) return result;
  } catch (const std::exception& e) {
    // An exception must never unwind through the system's dispatcher.
    std::fprintf(stderr, "control message 0x%04x: %s\n", msg, e.what());
  } catch (...) {
    std::fprintf(stderr, "control message 0x%04x: unknown exception\n", msg);
  }
  return ::CallWindowProcW(self->old_proc_, wnd, msg, wp, lp);
}

bool Control::Attach(HWND wnd) noexcept {
  if (!wnd || hwnd_) return false;
  hwnd_ = wnd;
  ::SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return true;
}

HWND Control::Detach() noexcept {
  HWND wnd = hwnd_;
  if (wnd && ::IsWindow(wnd)) {
    if (old_proc_) ::SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old_proc_));
    if (::GetWindowLongPtrW(wnd, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this))
      ::SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
  }
  old_proc_ = nullptr;
  hwnd_ = nullptr;
  return wnd;
}

bool Control::OnReflect(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

Control* Control::FromHandle(HWND wnd) noexcept {
  return wnd ? reinterpret_cast<Control*>(::GetWindowLongPtrW(wnd, GWLP_USERDATA)) : nullptr;
}

std::wstring ListBox::GetItemText(int index) const {
  LRESULT len = Send(LB_GETTEXTLEN, index);
  if (len == LB_ERR || len < 0) return {};
  std::vector<wchar_t> buf(static_cast<size_t>(len) + 1);
  LRESULT got = Send(LB_GETTEXT, index, reinterpret_cast<LPARAM>(buf.data()));
  if (got == LB_ERR || got < 0) return {};
  return std::wstring(buf.data(), static_cast<size_t>(got));
}

// ---- data exchange ----

void DDX_Control(DataExchange& dx, int id, Control& control) {
  if (!control.Hwnd()) control.Attach(::GetDlgItem(dx.dialog, id));
}

void DDX_Text(DataExchange& dx, int id, std::wstring& value) {
  HWND item = ::GetDlgItem(dx.dialog, id);
  if (!item) return;
  if (dx.saveAndValidate)
    value = GetWindowTextOf(item);
  else
    ::SetWindowTextW(item, value.c_str());
}

// ---- Dialog ----

Dialog::Dialog(UINT templateId, HWND parent) noexcept : template_(templateId), parent_(parent) {}

INT_PTR Dialog::DoModal() {
  Dialog* outer = std::exchange(t_creating, this);
  INT_PTR r = ::DialogBoxParamW(ResourceInstance(), MAKEINTRESOURCEW(template_), parent_, &Dialog::DialogProc,
                                reinterpret_cast<LPARAM>(this));
  t_creating = outer;
  hwnd_ = nullptr;
  return r;
}

void Dialog::EndDialog(INT_PTR result) const noexcept {
  if (hwnd_) ::EndDialog(hwnd_, result);
}

bool Dialog::UpdateData(bool saveAndValidate) {
  if (!hwnd_) return false;
  DataExchange dx{hwnd_, saveAndValidate};
  DoDataExchange(dx);
  return true;
}

BOOL Dialog::OnInitDialog() {
  UpdateData(false);
  return TRUE;
}

void Dialog::DoDataExchange(DataExchange&) {}

void Dialog::OnOK() {
  if (UpdateData(true)) EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

bool Dialog::OnCommand(WORD, WORD, HWND) { return false; }

bool Dialog::OnMessage(UINT, WPARAM, LPARAM, INT_PTR&) { return false; }

bool Dialog::Dispatch(UINT msg, WPARAM wp, LPARAM lp, INT_PTR& result) {
  if (OnMessage(msg, wp, lp, result)) return true;
  switch (msg) {
    case WM_INITDIALOG:
      result = OnInitDialog();
      return true;
    case WM_COMMAND: {
      WORD id = LOWORD(wp), code = HIWORD(wp);
      HWND control = reinterpret_cast<HWND>(lp);
      if (id == IDOK && code == BN_CLICKED) {
        OnOK();
        return true;
      }
      if (id == IDCANCEL && code == BN_CLICKED) {
        OnCancel();
        return true;
      }
      return OnCommand(id, code, control);
    }
    case WM_MEASUREITEM: case WM_DRAWITEM: case WM_COMPAREITEM: case WM_DELETEITEM: {
      // Hand owner-draw requests back to the control object that paints the item.
      UINT id = static_cast<UINT>(wp);
      HWND child = nullptr;
      if (msg == WM_DRAWITEM) child = reinterpret_cast<DRAWITEMSTRUCT*>(lp)->hwndItem;
      else if (msg == WM_COMPAREITEM) child = reinterpret_cast<COMPAREITEMSTRUCT*>(lp)->hwndItem;
      else if (msg == WM_DELETEITEM) child = reinterpret_cast<DELETEITEMSTRUCT*>(lp)->hwndItem;
      if (!child && hwnd_) child = ::GetDlgItem(hwnd_, static_cast<int>(id));
      Control* control = Control::FromHandle(child);
      LRESULT answer = 0;
      if (control && control->OnReflect(msg, wp, lp, answer)) {
        result = answer;
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}

INT_PTR CALLBACK Dialog::DialogProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<Dialog*>(::GetWindowLongPtrW(wnd, DWLP_USER));
  if (!self) {
    self = msg == WM_INITDIALOG ? reinterpret_cast<Dialog*>(lp) : t_creating;
    if (!self) return FALSE;
    self->hwnd_ = wnd;
    ::SetWindowLongPtrW(wnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
  }
  INT_PTR result = 0;
  bool handled = false;
  try {
    handled = self->Dispatch(msg, wp, lp, result);
  } catch (const std::exception& e) {
    // An exception must never unwind through the system's dispatcher.
    std::fprintf(stderr, "dialog message 0x%04x: %s\n", msg, e.what());
    handled = false;
  } catch (...) {
    std::fprintf(stderr, "dialog message 0x%04x: unknown exception\n", msg);
    handled = false;
  }
  if (msg == WM_NCDESTROY) {
    ::SetWindowLongPtrW(wnd, DWLP_USER, 0);
    self->hwnd_ = nullptr;
  }
  if (!handled) return FALSE;
  if (ReturnsDirectly(msg)) return result;
  ::SetWindowLongPtrW(wnd, DWLP_MSGRESULT, result);
  return TRUE;
}

}  // namespace win
