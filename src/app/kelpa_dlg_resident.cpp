// The main dialog in resident mode: closing hides it, and the tray icon, the key and a second
// start bring it back. Nothing here runs unless the user chose the mode.
#include "app/kelpa_dlg.h"
#include "settings/profile.h"
#include "settings/window_placement.h"

void CKelpaDlg::StartResident() {
  const ResidentOptions options = ReadResidentOptions(::GetCommandLineW());
  if (!options.resident) return;
  if (!m_resident.Start(
          options, [this](ResidentEvent event) { OnResidentEvent(event); }, [this] { RunDailyCheck(); }))
    return;
  if (m_quitButton.Attach(GetDlgItem(IDCANCEL))) (void)m_quitButton.SubclassWindow();
  m_keepHidden = options.startHidden;
  // The lists follow the disk from the start when no first paint will start them.
  if (m_keepHidden) OnPainted();
}

bool CKelpaDlg::OnResidentMessage(UINT msg, WPARAM, LPARAM lp, INT_PTR& result) {
  switch (msg) {
    case WM_CLOSE:
      if (!m_resident.Running()) return false;
      OnResidentEvent(ResidentEvent::CloseBox);
      result = 0;
      return true;
    case WM_WINDOWPOSCHANGING:
      // Started for the tray: the dialog's own start would show it.
      if (m_keepHidden) {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
        pos->flags = (pos->flags & ~static_cast<UINT>(SWP_SHOWWINDOW)) | SWP_NOACTIVATE;
      }
      return false;
    default:
      return false;
  }
}

void CKelpaDlg::OnCancel() {
  const bool quit = !m_resident.Running() || m_quitButton.Pressing();
  OnResidentEvent(quit ? ResidentEvent::QuitButton : ResidentEvent::EscapeKey);
}

void CKelpaDlg::OnResidentEvent(ResidentEvent event) {
  switch (DecideResident(event, m_resident.Running(), IsShownAndActive())) {
    case ResidentAction::Hide: HideToTray(); break;
    case ResidentAction::Show: ShowSummoned(); break;
    case ResidentAction::End: win::Dialog::OnCancel(); break;
  }
}

bool CKelpaDlg::IsShownAndActive() const {
  return ::IsWindowVisible(hwnd_) && !::IsIconic(hwnd_) && ::GetForegroundWindow() == hwnd_;
}

// Saved as a close saves it, so that a program ended while hidden, or a session that ends,
// finds the placement of the last time the window was seen.
void CKelpaDlg::HideToTray() {
  {
    Profile settings(L"");
    settings.SaveWindowRect(this, L"CKelpaDlg");
  }
  ::ShowWindow(hwnd_, SW_HIDE);
}

// Shown on the monitor that holds the mouse pointer, activated, ready for typing.
void CKelpaDlg::ShowSummoned() {
  m_keepHidden = false;
  if (::IsIconic(hwnd_)) ::ShowWindow(hwnd_, SW_RESTORE);
  POINT mouse{};
  ::GetCursorPos(&mouse);
  RECT window{}, from{}, to{};
  ::GetWindowRect(hwnd_, &window);
  GetMonitorWorkArea(RectCentre(window), &from);
  GetMonitorWorkArea(mouse, &to);
  const RECT r = PlaceOnWorkArea(window, from, to, ::GetSystemMetrics(SM_CMONITORS));
  if (!::EqualRect(&r, &window))
    ::SetWindowPos(hwnd_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  ::ShowWindow(hwnd_, SW_SHOW);
  ::SetForegroundWindow(hwnd_);
  m_programList.ResetTyping();
  Send(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_programList.Hwnd()), TRUE);
}
