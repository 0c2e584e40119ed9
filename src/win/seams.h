// The program's clock and its state computed once per process, with the hooks through which
// tests replace them. The program itself never calls a hook: it has no switches of its own.
#pragma once

#include <cstdint>
#include <functional>

namespace seams {

// Milliseconds since the system started (as GetTickCount64) and seconds since 1970 (as
// _time64). Every reader of time in the program asks these two.
[[nodiscard]] uint64_t TickCount();
[[nodiscard]] int64_t WallTime();
// 32-bit form of TickCount for code that compares tick differences as GetTickCount does.
[[nodiscard]] inline uint32_t TickCount32() { return static_cast<uint32_t>(TickCount()); }

// A replacement clock for tests; an empty member keeps the system's answer for that half.
struct Clock {
  std::function<uint64_t()> ticks;
  std::function<int64_t()> seconds;
};
// Installs a clock and returns the one it replaces; Clock{} goes back to the system's.
Clock SetClock(Clock clock);

// When the message being handled was made (as GetMessageTime: the key press itself for a
// typed character, whatever work ran before it was handled). Under a test's clock it is that
// clock's time unless a test also stamps its messages with SetMessageTime.
[[nodiscard]] uint32_t MessageTime();
// Installs a message stamp for tests and returns the previous one; an empty one goes back.
std::function<uint32_t()> SetMessageTime(std::function<uint32_t()> stamp);

// State computed once per process registers how to forget it, so that every test can start
// from what a fresh process would see. Register from a function-local static of the unit
// that owns the state: a unit that is not linked has no state to forget.
class ProcessState {
 public:
  explicit ProcessState(std::function<void()> reset);
};
// Forgets every registered piece of state (tests only).
void ResetProcessState();

}  // namespace seams
