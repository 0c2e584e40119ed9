#include "update/update_worker.h"

#include <cstdio>
#include <exception>

#include "update/update_check.h"
#include "update/user_agent.h"
#include "util/stop_signal.h"
#include "win/handles.h"

namespace {

DWORD& CheckLimit() {
  static DWORD limit = 60000;
  return limit;
}

}  // namespace

struct UpdateWorker::Shared {
  explicit Shared(DWORD limit) : stop(limit) {}
  StopSignal stop;
  win::Handle ended{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  UpdateOutcome outcome;  // the worker's until `ended` is set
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
    if (::WaitForSingleObject(shared_->ended.get(), 0) != WAIT_OBJECT_0) return false;
    if (thread_.joinable()) thread_.join();
    shared_.reset();
  }
  // Nothing configured: no thread at all.
  if (!UpdateServerConfigured()) return false;
  // The state the check shares with the rest of the program (the program's name and
  // arguments, the agent text with the window's scale) is worked out here, on the window's
  // thread, before the worker reads it.
  (void)u_agent();
  auto shared = std::make_shared<Shared>(CheckLimit());
  if (!shared->ended || !shared->stop.Event()) return false;
  try {
    thread_ = std::thread([shared, window, message] {
      WatchStop watch(&shared->stop);
      try {
        shared->outcome = RunUpdateCheck();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "update check: %s\n", e.what());
        std::fflush(stderr);
        shared->outcome = UpdateOutcome{};
      }
      ::SetEvent(shared->ended.get());
      if (!shared->stop.Raised()) ::PostMessageW(window, message, 0, 0);
    });
  } catch (const std::exception&) {
    return false;
  }
  shared_ = std::move(shared);
  return true;
}

void UpdateWorker::Finish() {
  if (!shared_ || ::WaitForSingleObject(shared_->ended.get(), 0) != WAIT_OBJECT_0) return;
  if (thread_.joinable()) thread_.join();
  const UpdateOutcome outcome = shared_->outcome;
  shared_->outcome = UpdateOutcome{};
  if (outcome.openPage) OpenUpdatePage(outcome.address);
}

void UpdateWorker::Stop(DWORD waitMs) {
  if (!shared_) return;
  shared_->stop.Raise();
  if (thread_.joinable()) {
    if (::WaitForSingleObject(shared_->ended.get(), waitMs) == WAIT_OBJECT_0)
      thread_.join();
    else
      thread_.detach();  // it holds its own share of what it uses
  }
}
