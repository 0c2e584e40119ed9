// A thread of the program's own, made one way for every worker: it starts with a stop signal,
// catches at its edge and reports what it caught through the window layer's failure reporter
// (the trace log in the program), and is stopped with a bounded wait.
//
// What a thread may still touch after that bound has passed is the body it was given (its
// captures, owned by the thread) or what is never destroyed: a thread left running is
// detached, and its owner and the process's statics may be gone before it ends.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "util/stop_signal.h"

class WorkerThread {
 public:
  // The body runs on the new thread with its stop watched (WatchStop) for the whole run.
  using Body = std::function<void(const StopSignal& stop)>;
  struct Options {
    uint64_t deadlineMs = 0;  // the stop signal's deadline (0: none)
    int priority = THREAD_PRIORITY_NORMAL;
  };

  WorkerThread() = default;
  // Stops with the bound given at Start.
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Starts body on a new thread, named in its failure reports; a thread that is still running
  // is stopped first. bound is how long Stop and the destructor wait (none: until it ends).
  // False, reported, when no thread could be had.
  bool Start(std::wstring name, Body body, std::optional<std::chrono::milliseconds> bound, Options options);
  bool Start(std::wstring name, Body body, std::optional<std::chrono::milliseconds> bound) {
    return Start(std::move(name), std::move(body), bound, Options());
  }

  // Asks the body to end: its stop signal is raised. Returns at once.
  void RaiseStop();
  // Raises the stop and waits for the body to end, up to the bound given at Start (or ms). True
  // when it ended (the thread is joined); false when it runs on, detached, or none was started.
  bool Stop();
  bool StopWithin(DWORD ms);
  // Waits for the body to end, up to ms, without raising the stop; true when it ended.
  [[nodiscard]] bool WaitEnded(DWORD ms) const;
  // Started and not stopped yet.
  [[nodiscard]] bool Running() const { return thread_.joinable(); }
  // Set when the body has ended, whatever became of it; null when none was started.
  [[nodiscard]] HANDLE Ended() const;

  // Tests only: refusal(name) true makes a start fail as if the system had no thread to give.
  // Returns the refusal it replaces; an empty one gives every thread again.
  using StartRefusal = std::function<bool(const std::wstring& name)>;
  static StartRefusal SetStartRefusal(StartRefusal refusal);

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::optional<std::chrono::milliseconds> bound_;
  std::thread thread_;
};
