/*
 * Each thread keeps a pointer to the StopSignal its waits watch. WatchStop sets that pointer and
 * restores the previous one, so watches nest. StopRaised and WaitWatchingStop read it. A raised
 * signal stays raised, because its event is manual-reset and never reset.
 */
#include "util/stop_signal.h"

#include "win/seams.h"

namespace {

thread_local const StopSignal* watched = nullptr;

}  // namespace

StopSignal::StopSignal(uint64_t deadlineMs)
    : event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      deadline_(deadlineMs ? seams::TickCount() + deadlineMs : 0) {}

void StopSignal::Raise() {
  if (event_) ::SetEvent(event_.get());
}

bool StopSignal::Raised() const { return event_ && ::WaitForSingleObject(event_.get(), 0) == WAIT_OBJECT_0; }

DWORD StopSignal::Remaining(DWORD ms) const {
  if (!deadline_) return ms;
  const uint64_t now = seams::TickCount();
  if (now >= deadline_) return 0;
  // With 300 ms left and ms 1000, the result is 300. With 2000 ms left, it is 1000.
  return deadline_ - now < ms ? static_cast<DWORD>(deadline_ - now) : ms;
}

WatchStop::WatchStop(const StopSignal* stop) : previous_(watched) { watched = stop; }

WatchStop::~WatchStop() { watched = previous_; }

bool StopRaised() { return watched && watched->Raised(); }

WaitResult WaitWatchingStop(HANDLE handle, DWORD ms) {
  const DWORD limit = watched ? watched->Remaining(ms) : ms;
  HANDLE handles[2];
  DWORD count = 0;
  if (handle) handles[count++] = handle;
  const DWORD stopAt = count;
  if (watched && watched->Event()) handles[count++] = watched->Event();
  // With neither a handle nor a stop event, it simply sleeps for the limit and reports a time-out.
  const DWORD got = count ? ::WaitForMultipleObjects(count, handles, FALSE, limit) : (::Sleep(limit), WAIT_TIMEOUT);
  if (handle && got == WAIT_OBJECT_0) return WaitResult::Signalled;
  // The stop event sits at index stopAt: 0 without a handle, 1 with one. If both are signalled,
  // the lower index wins, so the handle counts as Signalled.
  if (got == WAIT_OBJECT_0 + stopAt && count > stopAt) return WaitResult::Stopped;
  return WaitResult::TimedOut;
}
