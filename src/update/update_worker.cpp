#include "update/update_worker.h"

#include <utility>

#include "update/update_check.h"
#include "update/user_agent.h"
#include "util/stop_signal.h"

namespace {

DWORD& CheckLimit() {
  static DWORD limit = 60000;
  return limit;
}

}  // namespace

struct UpdateWorker::Shared {
  UpdateOutcome outcome;  // the thread's until it has ended
};

UpdateWorker::~UpdateWorker() { Stop(); }

DWORD UpdateWorker::SetCheckLimitMs(DWORD limit) {
  const DWORD old = CheckLimit();
  CheckLimit() = limit;
  return old;
}

bool UpdateWorker::Start(HWND window, UINT message) {
  if (shared_) {
    // A resident program checks again the next day, once the last check has ended.
    if (thread_.Running() && !thread_.WaitEnded(0)) return false;
    thread_.Stop();
    shared_.reset();
  }
  // Nothing configured: no thread at all.
  if (!UpdateServerConfigured()) return false;
  // The state the check shares with the rest of the program (the program's name and
  // arguments, the agent text with the window's scale) is worked out here, on the window's
  // thread, before the worker reads it.
  (void)u_agent();
  auto shared = std::make_shared<Shared>();
  const bool started = thread_.Start(
      L"update check",
      [shared, window, message](const StopSignal& stop) {
        shared->outcome = RunUpdateCheck();
        if (!stop.Raised()) ::PostMessageW(window, message, 0, 0);
      },
      std::chrono::milliseconds(kStopWaitMs), WorkerThread::Options{CheckLimit(), THREAD_PRIORITY_NORMAL});
  if (!started) return false;
  shared_ = std::move(shared);
  return true;
}

void UpdateWorker::Finish() {
  // The message is the check's last act: what is left of its thread ends at once.
  if (!shared_ || !thread_.Running() || !thread_.WaitEnded(kStopWaitMs)) return;
  thread_.Stop();
  const UpdateOutcome outcome = std::exchange(shared_->outcome, UpdateOutcome{});
  if (outcome.openPage) OpenUpdatePage(outcome.address);
}

void UpdateWorker::Stop(DWORD waitMs) {
  // A check still busy after the wait ends alone, holding its own share of what it uses; it
  // posts nothing and, stopped, neither compares nor counts.
  if (shared_) thread_.StopWithin(waitMs);
}
