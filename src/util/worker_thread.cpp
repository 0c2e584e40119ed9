/*
 * Runs one body per WorkerThread on a std::thread that shares a reference-counted State (name,
 * stop signal, ended event, abandoned flag) with its owner. Start stops any previous thread,
 * builds the State, checks its events and the test refusal, then launches. The thread sets its
 * priority, watches the stop, catches whatever the body throws and sets the ended event.
 * StopWithin raises the stop and waits on that event, then joins, or marks the State abandoned and
 * detaches.
 */
#include "util/worker_thread.h"

#include <atomic>
#include <system_error>
#include <utility>

#include "win/handles.h"
#include "win/window.h"

// Held by the thread and by its owner; whichever leaves last frees it.
struct WorkerThread::State {
  explicit State(uint64_t deadlineMs) : stop(deadlineMs) {}
  std::wstring name;
  StopSignal stop;
  win::Handle ended{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  // Set when the owner stopped waiting: its reporter may be gone by the time the body fails.
  std::atomic<bool> abandoned{false};
};

namespace {

// Never destroyed, like every static a thread may reach after its bounded close.
WorkerThread::StartRefusal& InstalledRefusal() {
  static WorkerThread::StartRefusal& refusal = *new WorkerThread::StartRefusal;
  return refusal;
}

}  // namespace

WorkerThread::~WorkerThread() { Stop(); }

WorkerThread::StartRefusal WorkerThread::SetStartRefusal(StartRefusal refusal) {
  StartRefusal old = std::move(InstalledRefusal());
  InstalledRefusal() = std::move(refusal);
  return old;
}

HANDLE WorkerThread::Ended() const { return state_ ? state_->ended.get() : nullptr; }

bool WorkerThread::Start(std::wstring name, Body body, std::optional<std::chrono::milliseconds> bound,
                         Options options) {
  Stop();
  // A fresh State for each start: a detached earlier thread keeps its own, so its abandoned flag
  // and ended event stay apart from this one's.
  auto state = std::make_shared<State>(options.deadlineMs);
  state->name = std::move(name);
  if (!state->ended || !state->stop.Event()) {
    win::ReportFailure(state->name + L": no event for the thread");
    return false;
  }
  try {
    // Thrown as the system's own failure would be, so a refusal takes the same reporting path.
    if (InstalledRefusal() && InstalledRefusal()(state->name))
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    thread_ = std::thread([state, body = std::move(body), priority = options.priority] {
      if (priority != THREAD_PRIORITY_NORMAL) ::SetThreadPriority(::GetCurrentThread(), priority);
      {
        WatchStop watch(&state->stop);
        try {
          body(state->stop);
        } catch (...) {
          if (!state->abandoned.load()) win::ReportCaught(state->name + L": ");
        }
      }
      ::SetEvent(state->ended.get());
    });
  } catch (...) {
    win::ReportCaught(state->name + L": no thread: ");
    return false;
  }
  // Stored only after the thread exists, so a failed start leaves Running false and Ended null.
  state_ = std::move(state);
  bound_ = bound;
  return true;
}

void WorkerThread::RaiseStop() {
  if (state_) state_->stop.Raise();
}

bool WorkerThread::WaitEnded(DWORD ms) const {
  return state_ && ::WaitForSingleObject(state_->ended.get(), ms) == WAIT_OBJECT_0;
}

bool WorkerThread::Stop() { return StopWithin(bound_ ? static_cast<DWORD>(bound_->count()) : INFINITE); }

bool WorkerThread::StopWithin(DWORD ms) {
  if (!thread_.joinable()) return false;
  RaiseStop();
  const bool ended = WaitEnded(ms);
  if (ended) {
    thread_.join();
  } else {
    state_->abandoned = true;
    thread_.detach();
  }
  state_.reset();
  return ended;
}
