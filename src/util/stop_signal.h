// Asking work that waits on a worker thread to give up: a stop the owner raises and a
// deadline, both watched by every wait that goes through WaitWatchingStop on that thread.
#pragma once

#include <windows.h>

#include <cstdint>

#include "win/handles.h"

class StopSignal {
 public:
  // Not raised; deadlineMs after now on the program's clock (0: no deadline).
  explicit StopSignal(uint64_t deadlineMs = 0);
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  void Raise();
  [[nodiscard]] bool Raised() const;
  [[nodiscard]] HANDLE Event() const { return event_.get(); }
  // Milliseconds left before the deadline, capped at ms; ms when there is none.
  [[nodiscard]] DWORD Remaining(DWORD ms) const;

 private:
  win::Handle event_;
  uint64_t deadline_ = 0;  // on the program's tick clock; 0: none
};

// The stop that waits on this thread watch, for the life of one object.
class WatchStop {
 public:
  explicit WatchStop(const StopSignal* stop);
  ~WatchStop();
  WatchStop(const WatchStop&) = delete;
  WatchStop& operator=(const WatchStop&) = delete;

 private:
  const StopSignal* previous_;
};

// True when the stop this thread watches was raised (not when only its deadline passed).
[[nodiscard]] bool StopRaised();
// What a wait gave.
enum class WaitResult { Signalled, TimedOut, Stopped };
// Waits for handle (null: for nothing but the time) up to ms, less when this thread's
// deadline comes first (TimedOut), and no longer than until its stop is raised (Stopped).
WaitResult WaitWatchingStop(HANDLE handle, DWORD ms);
