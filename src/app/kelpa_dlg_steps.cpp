// The main dialog's part in timing its start: the lists' first paints and the first moment
// nothing is left to do; and the work that waits for that moment.
#include "app/kelpa_dlg.h"
#include "diag/start_steps.h"
#include "win/messages.h"

namespace {

// Comes only when nothing is posted and nothing waits to be painted: the first one after the
// start is its first idle moment. The shortest period the system keeps.
constexpr UINT_PTR kIdleTimer = 0x4B53;
// The lines are written a second after the first idle moment (or at the close, if sooner):
// whoever times the start from outside has had its look by then, and the writing delays
// nothing it measures.
constexpr UINT_PTR kWriteTimer = 0x4B54;
constexpr UINT kWriteAfterMs = 1000;
// What the first complete paint does not need waits for the start's first idle moment.
constexpr UINT_PTR kDailyCheckTimer = 0x4B55;
constexpr UINT_PTR kFollowTimer = 0x4B56;

}  // namespace

void CKelpaDlg::TimeStartSteps() {
  if (ProcessStartSteps().Marked(L"idle")) return;
  MarkStartStep(L"dialog");
  m_folderList.SetPaintedNotice([] { MarkStartStep(L"folder_paint"); });
  m_programList.SetPaintedNotice([] { MarkStartStep(L"program_paint"); });
  ::SetTimer(hwnd_, kIdleTimer, USER_TIMER_MINIMUM, nullptr);
}

void CKelpaDlg::RunDailyCheckWhenIdle() {
  if (!::SetTimer(hwnd_, kDailyCheckTimer, USER_TIMER_MINIMUM, nullptr)) RunDailyCheck();
}

void CKelpaDlg::StartFollowingWhenIdle() {
  if (!::SetTimer(hwnd_, kFollowTimer, USER_TIMER_MINIMUM, nullptr))
    ::PostMessageW(hwnd_, kelpa_msg::kStartFollowing, 0, 0);
}

bool CKelpaDlg::OnStartStepMessage(UINT msg, WPARAM wp) {
  if (msg != WM_TIMER || (wp != kIdleTimer && wp != kWriteTimer && wp != kDailyCheckTimer && wp != kFollowTimer))
    return false;
  ::KillTimer(hwnd_, wp);
  if (wp == kDailyCheckTimer) {
    RunDailyCheck();
  } else if (wp == kFollowTimer) {
    ::PostMessageW(hwnd_, kelpa_msg::kStartFollowing, 0, 0);
  } else if (wp == kIdleTimer) {
    MarkStartStep(L"idle");
    if (ProcessStartSteps().On()) ::SetTimer(hwnd_, kWriteTimer, kWriteAfterMs, nullptr);
  } else {
    ProcessStartSteps().Write();
  }
  return true;
}
