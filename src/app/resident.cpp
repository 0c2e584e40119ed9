/*
 * Runs resident mode from a hidden top-level window owned by ResidentHost. Start creates that
 * window together with a tray icon, an optional hot key and a midnight timer. Its window procedure
 * turns tray clicks, tray menu commands, the key, a second start's Summon message and outside
 * close requests into ResidentEvents for the dialog's callback. DecideResident maps each event to
 * hiding, showing or ending. A later start finds the window by its class and title and posts
 * Summon to it.
 */
#include "app/resident.h"

#include <shellapi.h>

#include <algorithm>
#include <ctime>
#include <cwchar>
#include <utility>
#include <vector>

#include "app/guard.h"
#include "app/resource.h"
#include "diag/trace.h"
#include "settings/profile.h"
#include "settings/run_at_logon.h"
#include "settings/window_placement.h"
#include "win/messages.h"
#include "win/seams.h"
#include "win/window.h"

namespace {

// These ids need only be unique on the host's own window.
constexpr UINT kTrayId = 1;
constexpr int kHotKeyId = 1;
constexpr UINT_PTR kDailyTimer = 1;

// The program file as the single-copy guard names it.
std::wstring ProgramFile() {
  wchar_t path[MAX_PATH]{};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

// The comparison is ordinal with letter case ignored; a is measured by its size, and b runs to its
// terminating null.
bool SameText(const std::wstring& a, const wchar_t* b) {
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b, -1, TRUE) == CSTR_EQUAL;
}

// Milliseconds from now to a minute past the next local midnight: the daily check then finds
// a new day.
UINT MsToNextDay() {
  const __time64_t now = seams::WallTime();
  std::tm local{};
  // If local time cannot be worked out, the check waits a full day.
  if (_localtime64_s(&local, &now) != 0) return 24u * 3600u * 1000u;
  const int secondsToday = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  // Example: at 23:59:30 secondsToday is 86370, so the wait is (30 + 60) s = 90000 ms, a minute
  // past midnight. The max keeps a tm_sec of 60 from making the wait zero.
  return static_cast<UINT>(std::max(24 * 3600 - secondsToday, 1) + 60) * 1000u;
}

}  // namespace

bool HasResidentSwitch(const std::wstring& commandLine) {
  int count = 0;
  LPWSTR* args = ::CommandLineToArgvW(commandLine.c_str(), &count);
  if (!args) return false;
  bool found = false;
  // Argument 0 is the program's name and is skipped; the loop stops at the first match.
  for (int i = 1; i < count && !found; ++i) found = SameText(args[i], kResidentSwitch);
  ::LocalFree(args);
  return found;
}

ResidentOptions ReadResidentOptions(const std::wstring& commandLine) {
  ResidentOptions options;
  Profile settings(L"");
  // The switch both turns the mode on and starts the window hidden; the setting alone turns the
  // mode on without startHidden.
  options.startHidden = HasResidentSwitch(commandLine);
  options.resident = options.startHidden || settings.GetInt(kResidentSection, kResidentKey, 0) == 1;
  // Without the mode, the key setting is neither read nor parsed.
  if (!options.resident) return options;
  options.keyText = settings.GetString(kResidentSection, kHotKeyKey, HotKeyText(kDefaultHotKey).c_str());
  // "off" in any letter case asks for no key. Text that ParseHotKey rejects leaves key at its
  // default with keyValid false, so Start registers nothing.
  if (SameText(options.keyText, L"off")) {
    options.keyWanted = false;
  } else if (auto key = ParseHotKey(options.keyText)) {
    options.key = *key;
  } else {
    options.keyValid = false;
  }
  return options;
}

// Close box and Esc hide a resident copy and end any other. The quit button, the tray's end item
// and a session end always end the program. The hot key hides an active window and shows it
// otherwise.
ResidentAction DecideResident(ResidentEvent event, bool resident, bool active) {
  switch (event) {
    case ResidentEvent::CloseBox:
    case ResidentEvent::EscapeKey: return resident ? ResidentAction::Hide : ResidentAction::End;
    case ResidentEvent::QuitButton:
    case ResidentEvent::TrayEnd:
    case ResidentEvent::SessionEnd: return ResidentAction::End;
    case ResidentEvent::HotKey: return active ? ResidentAction::Hide : ResidentAction::Show;
    case ResidentEvent::SecondStart:
    case ResidentEvent::TrayOpen: return ResidentAction::Show;
  }
  return ResidentAction::Show;
}

RECT PlaceOnWorkArea(const RECT& window, const RECT& fromWork, const RECT& toWork, int monitors) {
  RECT r = window;
  // Example: the window {1950,100,2350,400}, summoned from the work area {1920,0,3840,1040} to
  // {0,0,1920,1040}, is offset by (-1920, 0) to {30,100,430,400} before fitting.
  if (!::EqualRect(&fromWork, &toWork)) ::OffsetRect(&r, toWork.left - fromWork.left, toWork.top - fromWork.top);
  return FitRectToWorkArea(r, toWork, monitors);
}

bool PressWatch::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg != BM_CLICK && msg != WM_LBUTTONUP && msg != WM_KEYUP) return false;
  // pressing_ is true only while the button's default handling of a click, button-up or key-up
  // runs, which is when its cancel command reaches the dialog. The earlier value is restored
  // afterwards, so nesting keeps it intact.
  const bool was = std::exchange(pressing_, true);
  result = DefaultProc(msg, wp, lp);
  pressing_ = was;
  return true;
}

HWND FindResidentWindow() { return ::FindWindowW(kResidentWindowClass, MutexNameFor(ProgramFile()).c_str()); }

bool SummonResidentCopy() {
  HWND resident = FindResidentWindow();
  if (!resident) return false;
  // This start came from the user and may hand the foreground on; the resident copy may not
  // take it by itself.
  DWORD process = 0;
  ::GetWindowThreadProcessId(resident, &process);
  // When no process id is found, only the post is tried.
  if (process) ::AllowSetForegroundWindow(process);
  return ::PostMessageW(resident, kelpa_msg::Summon(), 0, 0) != FALSE;
}

ResidentHost::~ResidentHost() { Stop(); }

bool ResidentHost::Start(const ResidentOptions& options, std::function<void(ResidentEvent)> onEvent,
                         std::function<void()> dailyCheck) {
  // Start fails when a window already exists or the options are not resident, so one host never
  // creates two windows.
  if (wnd_ || !options.resident) return false;
  options_ = options;
  onEvent_ = std::move(onEvent);
  dailyCheck_ = std::move(dailyCheck);
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  // WindowProc finds this host through the creation parameter passed below. The title is the
  // program file's mutex name, which is what FindResidentWindow matches.
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &ResidentHost::WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = kResidentWindowClass;
  ::RegisterClassExW(&wc);  // a second host in the same process finds it registered
  // A top-level window, never shown: Explorer's restart is announced to top-level windows
  // only, which a message-only window is not.
  wnd_ = ::CreateWindowExW(WS_EX_TOOLWINDOW, kResidentWindowClass, MutexNameFor(ProgramFile()).c_str(), WS_POPUP,
                           0, 0, 0, 0, nullptr, nullptr, instance, this);
  if (!wnd_) {
    Trace(L"resident: CreateWindowEx failed " + std::to_wstring(::GetLastError()));
    return false;
  }
  taskbarCreated_ = ::RegisterWindowMessageW(L"TaskbarCreated");
  // Explorer runs at a lower integrity than some starters: its announcement is let through.
  ::ChangeWindowMessageFilterEx(wnd_, taskbarCreated_, MSGFLT_ALLOW, nullptr);
  ::ChangeWindowMessageFilterEx(wnd_, kelpa_msg::Summon(), MSGFLT_ALLOW, nullptr);
  const int size = ::GetSystemMetrics(SM_CXSMICON);
  icon_ = static_cast<HICON>(
      ::LoadImageW(win::ResourceInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, size, size, 0));
  // Neither a missing icon nor an unregistered key makes Start fail; the copy stays resident with
  // whatever it got.
  if (!AddIcon()) Trace(L"resident: Shell_NotifyIcon NIM_ADD failed");
  // MOD_NOREPEAT keeps a held combination from sending WM_HOTKEY repeatedly.
  if (options_.keyWanted && options_.keyValid)
    keyRegistered_ = ::RegisterHotKey(wnd_, kHotKeyId, options_.key.modifiers | MOD_NOREPEAT, options_.key.vk) != FALSE;
  // Told once, after the window has come up, so that the box holds up nothing of the start.
  if (options_.keyWanted && !keyRegistered_) ::PostMessageW(wnd_, kelpa_msg::kReportKey, 0, 0);
  ArmDailyTimer();
  return true;
}

void ResidentHost::Stop() {
  if (!wnd_) return;
  // The icon and the key are released while wnd_ still names the window they were registered on.
  if (iconAdded_) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = wnd_;
    data.uID = kTrayId;
    ::Shell_NotifyIconW(NIM_DELETE, &data);
    iconAdded_ = false;
  }
  if (keyRegistered_) ::UnregisterHotKey(wnd_, kHotKeyId);
  keyRegistered_ = false;
  ::KillTimer(wnd_, kDailyTimer);
  // wnd_ is cleared before DestroyWindow, so the messages sent during destruction fail
  // WindowProc's self->wnd_ test and go to DefWindowProc.
  HWND wnd = std::exchange(wnd_, nullptr);
  ::DestroyWindow(wnd);
  if (icon_) ::DestroyIcon(std::exchange(icon_, nullptr));
}

bool ResidentHost::AddIcon() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = wnd_;
  data.uID = kTrayId;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kelpa_msg::kTrayCallback;
  data.hIcon = icon_;
  // data starts zeroed and the copy leaves the last character untouched, so the tip stays
  // null-terminated.
  std::wcsncpy(data.szTip, L"Kelpa menu", std::size(data.szTip) - 1);
  iconAdded_ = ::Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
  return iconAdded_;
}

void ResidentHost::ArmDailyTimer() {
  if (wnd_ && dailyCheck_) ::SetTimer(wnd_, kDailyTimer, MsToNextDay(), nullptr);
}

void ResidentHost::ReportKey() {
  // An empty setting falls back to the key's formatted text. The message differs for a key held by
  // another program and for text that names no usable combination.
  const std::wstring key = options_.keyText.empty() ? HotKeyText(options_.key) : options_.keyText;
  const std::wstring why = options_.keyValid ? L"ほかのプログラムが使っているため、使えません。"
                                             : L"キーの組み合わせとして読めないため、使えません。";
  MessageBoxLog(L"ホットキー " + key + L" は" + why + L"\n設定ファイルの [" + kResidentSection + L"] の " +
                kHotKeyKey + L" で別の組み合わせを選べます。常駐はホットキーなしで続けます。");
}

void ResidentHost::ShowMenu() {
  HMENU menu = ::CreatePopupMenu();
  if (!menu) return;
  const bool atLogon = RunsAtLogon(ProgramFile());
  ::AppendMenuW(menu, MF_STRING, IDM_TRAY_OPEN, L"開く");
  ::AppendMenuW(menu, MF_STRING | (atLogon ? MF_CHECKED : MF_UNCHECKED), IDM_TRAY_RUN_AT_LOGON,
                L"Windows の起動時に開始");
  ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(menu, MF_STRING, IDM_TRAY_END, L"終了");
  ::SetMenuDefaultItem(menu, IDM_TRAY_OPEN, FALSE);
  POINT at{};
  ::GetCursorPos(&at);
  // Without the foreground the menu would not close when the user clicks elsewhere.
  ::SetForegroundWindow(wnd_);
  ::TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, 0, wnd_, nullptr);
  ::PostMessageW(wnd_, WM_NULL, 0, 0);
  ::DestroyMenu(menu);
}

LRESULT CALLBACK ResidentHost::WindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    ::SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<ResidentHost*>(::GetWindowLongPtrW(wnd, GWLP_USERDATA));
  // Messages before WM_NCCREATE find no host, and those during CreateWindowExW arrive before wnd_
  // is set; both get the default handling.
  if (!self || self->wnd_ != wnd) return ::DefWindowProcW(wnd, msg, wp, lp);
  // No exception may leave the window procedure: a failing handler is reported and the message is
  // answered with 0.
  try {
    return self->OnMessage(msg, wp, lp);
  } catch (...) {
    win::ReportFailure(L"resident window: a handler failed");
    return 0;
  }
}

LRESULT ResidentHost::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
  auto tell = [this](ResidentEvent e) {
    if (onEvent_) onEvent_(e);
  };
  // taskbarCreated_ stays 0 until Start registers it; the msg != 0 test keeps message 0 from
  // matching it, and the Summon test below does the same.
  if (msg == taskbarCreated_ && msg != 0) {
    // Explorer started again with an empty notification area.
    if (!AddIcon()) Trace(L"resident: Shell_NotifyIcon NIM_ADD failed after TaskbarCreated");
    return 0;
  }
  if (msg == kelpa_msg::Summon() && msg != 0) {
    tell(ResidentEvent::SecondStart);
    return 0;
  }
  switch (msg) {
    case kelpa_msg::kTrayCallback:
      // LOWORD(lp) is the mouse or menu message that hit the icon: a left click opens the window,
      // and a right click or the menu key shows the tray menu.
      switch (LOWORD(lp)) {
        case WM_LBUTTONUP: tell(ResidentEvent::TrayOpen); break;
        case WM_RBUTTONUP:
        case WM_CONTEXTMENU: ShowMenu(); break;
        default: break;
      }
      return 0;
    case WM_HOTKEY:
      if (wp == kHotKeyId) tell(ResidentEvent::HotKey);
      return 0;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDM_TRAY_OPEN: tell(ResidentEvent::TrayOpen); break;
        case IDM_TRAY_END: tell(ResidentEvent::TrayEnd); break;
        case IDM_TRAY_RUN_AT_LOGON: {
          const std::wstring program = ProgramFile();
          // The logon item toggles: it writes the Run value when there is none and removes it when
          // there is one. A failure is only traced.
          const bool on = !RunsAtLogon(program);
          if (!SetRunAtLogon(program, on))
            Trace(std::wstring(L"resident: the Run value could not be ") + (on ? L"written" : L"removed"));
          break;
        }
        default: break;
      }
      return 0;
    case kelpa_msg::kReportKey:
      ReportKey();
      return 0;
    case WM_TIMER:
      if (wp != kDailyTimer) return 0;
      ArmDailyTimer();  // the next midnight, not a day from a late wake-up
      if (dailyCheck_) dailyCheck_();
      return 0;
    case WM_CLOSE:
      // From outside (an installer replacing the program): the program ends as its tray
      // menu's end item ends it.
      tell(ResidentEvent::TrayEnd);
      return 0;
    default:
      return ::DefWindowProcW(wnd_, msg, wp, lp);
  }
}
