/*
 * Keeps the test clock, the message stamp and the list of reset callbacks in function-local
 * statics. Each time reader falls back to the system call for any half a test left empty, and
 * ProcessState constructors append to the list that ResetProcessState runs.
 */
#include "win/seams.h"

#include <windows.h>

#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

namespace seams {
namespace {

Clock& InstalledClock() {
  static Clock clock;
  return clock;
}

struct Resets {
  std::mutex lock;
  std::vector<std::function<void()>> all;
};

Resets& RegisteredResets() {
  static Resets resets;
  return resets;
}

}  // namespace

uint64_t TickCount() {
  const Clock& clock = InstalledClock();
  return clock.ticks ? clock.ticks() : ::GetTickCount64();
}

int64_t WallTime() {
  const Clock& clock = InstalledClock();
  return clock.seconds ? clock.seconds() : static_cast<int64_t>(::_time64(nullptr));
}

static std::function<uint32_t()>& MessageStamp() {
  static std::function<uint32_t()> stamp;
  return stamp;
}

Clock SetClock(Clock clock) {
  Clock old = InstalledClock();
  InstalledClock() = std::move(clock);
  return old;
}

uint32_t MessageTime() {
  if (const auto& stamp = MessageStamp()) return stamp();
  // With no stamp, a test clock's ticks are cut to 32 bits, like GetMessageTime's value.
  if (InstalledClock().ticks) return static_cast<uint32_t>(InstalledClock().ticks());
  return static_cast<uint32_t>(::GetMessageTime());
}

std::function<uint32_t()> SetMessageTime(std::function<uint32_t()> stamp) {
  return std::exchange(MessageStamp(), std::move(stamp));
}

ProcessState::ProcessState(std::function<void()> reset) {
  Resets& resets = RegisteredResets();
  std::lock_guard<std::mutex> hold(resets.lock);
  resets.all.push_back(std::move(reset));
}

void ResetProcessState() {
  Resets& resets = RegisteredResets();
  std::vector<std::function<void()>> all;
  {
    std::lock_guard<std::mutex> hold(resets.lock);
    // Copied under the lock and run outside it, so a reset may register new state without waiting
    // on the lock it holds.
    all = resets.all;
  }
  for (const auto& reset : all) reset();
}

}  // namespace seams
