// The program's own window messages, all in one place so that no two meet. The dialog posts
// some to itself; the others close the loop of a worker thread, which posts them to the window
// that asked instead of touching it.
#pragma once

#include <windows.h>

namespace kelpa_msg {

// The dialog, to itself: once the dialog manager has rescaled it after a change of display scale.
inline constexpr UINT kAfterScaleChange = WM_APP + 1;
// The dialog, to itself after its first paint: start watching the disk.
inline constexpr UINT kStartFollowing = WM_APP + 24;
// The disk watch: a new model of the launcher is ready (CatalogueWatch::TakeModel).
inline constexpr UINT kModelBuilt = WM_APP + 26;
// The resident copy's hidden window: the notification area's callback about the tray icon.
inline constexpr UINT kTrayCallback = WM_APP + 32;
// The resident window, to itself once it is up: tell that its key could not be registered.
inline constexpr UINT kReportKey = WM_APP + 33;

// Registered, so that they meet no message of the system's or of a control's. The update check
// has ended by itself.
inline UINT UpdateChecked() {
  static const UINT message = ::RegisterWindowMessageW(L"Kelpa menu update checked");
  return message;
}
// A shell request run behind the window failed; lParam owns its outcome.
inline UINT ShellRequestFailed() {
  static const UINT message = ::RegisterWindowMessageW(L"Kelpa menu shell request failed");
  return message;
}
// A second start, to the resident copy's window: come to the front. Registered so that a copy
// started at another integrity level sends the same number.
inline UINT Summon() {
  static const UINT message = ::RegisterWindowMessageW(L"Kelpa menu summon");
  return message;
}
// The picture threads have outcomes waiting for a list (PictureWorker::TakeOutcomes).
inline UINT PictureRecorded() {
  static const UINT message = ::RegisterWindowMessageW(L"Kelpa menu picture recorded");
  return message;
}

}  // namespace kelpa_msg
