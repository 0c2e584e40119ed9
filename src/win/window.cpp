#include "win/window.h"

#include <cstdio>
#include <cwchar>
#include <exception>
#include <utility>
#include <vector>

namespace win {

namespace {

// Never destroyed: a worker thread left running after its bounded close may still report.
FailureReporter& InstalledFailureReporter() {
  static FailureReporter& reporter = *new FailureReporter;
  return reporter;
}

// Text of a caught exception; what() is narrow, in the system's code page.
std::wstring Widen(const char* text) {
  if (!text || !*text) return {};
  int n = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 1) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
  wide.resize(static_cast<size_t>(n) - 1);
  return wide;
}

std::wstring MessageLabel(const wchar_t* where, UINT msg) {
  wchar_t code[16];
  std::swprintf(code, 16, L" 0x%04x: ", msg);
  return where + std::wstring(code);
}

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

namespace {

// The program file's name without its extension.
std::wstring ModuleTitle() {
  wchar_t path[MAX_PATH]{};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name = path;
  const size_t slash = name.find_last_of(L"\\/");
  if (slash != std::wstring::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

}  // namespace

App::App() noexcept { current_ = this; }

App::~App() {
  if (current_ == this) current_ = nullptr;
}

FailureReporter SetFailureReporter(FailureReporter reporter) {
  FailureReporter old = std::move(InstalledFailureReporter());
  InstalledFailureReporter() = std::move(reporter);
  return old;
}

void ReportFailure(const std::wstring& line) {
  if (const FailureReporter& reporter = InstalledFailureReporter()) {
    reporter(line);
    return;
  }
  std::fwprintf(stderr, L"%ls\n", line.c_str());
  std::fflush(stderr);
}

// Reports the exception being handled; called only inside a catch block.
void ReportCaught(const std::wstring& label) noexcept {
  try {
    try {
      throw;
    } catch (const std::exception& e) {
      ReportFailure(label + Widen(e.what()));
    } catch (...) {
      ReportFailure(label + L"unknown exception");
    }
  } catch (...) {
    // A reporter that fails itself has nowhere left to report to.
  }
}

int App::Run(HINSTANCE instance) {
  instance_ = instance;
  BOOL keepRunning = FALSE;
  try {
    profile_name_ = ModuleTitle() + L".INI";
    keepRunning = InitInstance();
  } catch (...) {
    // Whatever InitInstance throws ends the program with a failure code, never through the
    // run-time's abort.
    main_ = nullptr;
    ReportCaught(L"InitInstance: ");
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
  // Already routed through this layer: the old procedure would be this one, and every
  // message it passes on would come straight back.
  if (::GetWindowLongPtrW(hwnd_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&Control::SubclassProc)) return false;
  old_proc_ = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Control::SubclassProc)));
  return old_proc_ != nullptr;
}

bool Control::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

LRESULT Control::DefaultProc(UINT msg, WPARAM wp, LPARAM lp) noexcept {
  default_done_ = true;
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
  // Whether the handler of this message passed it on already; messages sent from inside the
  // standard processing nest, each with its own answer.
  const bool outer = std::exchange(self->default_done_, false);
  bool handled = false;
  try {
    handled = self->OnMessage(msg, wp, lp, result);
  } catch (...) {
    // An exception must never unwind through the system's dispatcher. The standard
    // processing runs once: not again when the handler had passed the message on.
    ReportCaught(MessageLabel(L"control message", msg));
    handled = self->default_done_;
  }
  self->default_done_ = outer;
  if (handled) return result;
  return ::CallWindowProcW(self->old_proc_, wnd, msg, wp, lp);
}

bool Control::Attach(HWND wnd) noexcept {
  if (!wnd || hwnd_) return false;
  // The user data belongs to whoever set it first: another control object (a second attach
  // to one window), a host window, or the code that made the window.
  if (::GetWindowLongPtrW(wnd, GWLP_USERDATA) != 0) return false;
  hwnd_ = wnd;
  ::SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return true;
}

HWND Control::Detach() noexcept {
  if (ControlHost* host = std::exchange(host_, nullptr)) host->Forget(*this);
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

// ---- ControlHost ----

ControlHost::~ControlHost() {
  for (Control* control : controls_) control->host_ = nullptr;
}

bool ControlHost::Attach(Control& control, HWND child) noexcept {
  if (control.host_ || !control.Attach(child)) return false;
  try {
    controls_.push_back(&control);
  } catch (...) {
    control.Detach();
    return false;
  }
  control.host_ = this;
  return true;
}

void ControlHost::Forget(const Control& control) noexcept {
  for (auto it = controls_.begin(); it != controls_.end(); ++it) {
    if (*it == &control) {
      controls_.erase(it);
      return;
    }
  }
}

Control* ControlHost::Find(HWND child) const noexcept {
  if (!child) return nullptr;
  for (Control* control : controls_)
    if (control->Hwnd() == child) return control;
  return nullptr;
}

bool ControlHost::Reflect(HWND parent, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) const {
  if (!lp) return false;
  HWND child = nullptr;
  switch (msg) {
    case WM_MEASUREITEM:
      // A menu's request names no control.
      if (reinterpret_cast<const MEASUREITEMSTRUCT*>(lp)->CtlType == ODT_MENU) return false;
      if (parent) child = ::GetDlgItem(parent, static_cast<int>(wp));
      break;
    case WM_DRAWITEM:
      if (reinterpret_cast<const DRAWITEMSTRUCT*>(lp)->CtlType == ODT_MENU) return false;
      child = reinterpret_cast<const DRAWITEMSTRUCT*>(lp)->hwndItem;
      break;
    case WM_COMPAREITEM:
      child = reinterpret_cast<const COMPAREITEMSTRUCT*>(lp)->hwndItem;
      break;
    case WM_DELETEITEM:
      child = reinterpret_cast<const DELETEITEMSTRUCT*>(lp)->hwndItem;
      break;
    case WM_NOTIFY:
      child = reinterpret_cast<const NMHDR*>(lp)->hwndFrom;
      break;
    default:
      return false;
  }
  Control* control = Find(child);
  return control && control->OnReflect(msg, wp, lp, result);
}

// ---- ReflectingHost ----

namespace {
constexpr wchar_t kReflectingHostClass[] = L"KelpaReflectingHost";
}  // namespace

ReflectingHost::ReflectingHost(DWORD style, SIZE size, const wchar_t* caption) noexcept {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &ReflectingHost::WindowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kReflectingHostClass;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    return ::RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  ::CreateWindowExW(0, kReflectingHostClass, caption, style, 0, 0, size.cx, size.cy, nullptr, nullptr,
                    ::GetModuleHandleW(nullptr), this);
}

ReflectingHost::~ReflectingHost() {
  if (hwnd_ && ::IsWindow(hwnd_)) ::DestroyWindow(hwnd_);
}

LRESULT CALLBACK ReflectingHost::WindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<ReflectingHost*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    self->hwnd_ = wnd;
    ::SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<ReflectingHost*>(::GetWindowLongPtrW(wnd, GWLP_USERDATA));
  if (self) {
    if (msg == WM_NCDESTROY) {
      ::SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
      self->hwnd_ = nullptr;
    } else {
      try {
        LRESULT result = 0;
        if (self->controls_.Reflect(wnd, msg, wp, lp, result)) return result;
      } catch (...) {
        ReportCaught(MessageLabel(L"host message", msg));
      }
    }
  }
  return ::DefWindowProcW(wnd, msg, wp, lp);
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
  if (control.Hwnd()) return;
  HWND item = ::GetDlgItem(dx.dialog, id);
  // Only a control attached through the dialog's host gets the dialog's requests back.
  const bool attached = dx.controls ? dx.controls->Attach(control, item) : control.Attach(item);
  (void)attached;  // a missing item leaves the member without a window, as its checks expect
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
  DataExchange dx{hwnd_, saveAndValidate, &controls_};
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
    case WM_MEASUREITEM: case WM_DRAWITEM: case WM_COMPAREITEM: case WM_DELETEITEM: case WM_NOTIFY: {
      // Hand owner-draw and notification requests back to the control object they concern.
      LRESULT answer = 0;
      if (!controls_.Reflect(hwnd_, msg, wp, lp, answer)) return false;
      result = answer;
      return true;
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
  } catch (...) {
    // An exception must never unwind through the system's dispatcher.
    ReportCaught(MessageLabel(L"dialog message", msg));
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
