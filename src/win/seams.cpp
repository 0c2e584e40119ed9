#include "win/seams.h"

#include <windows.h>

#include <ctime>
#include <mutex>
#include <vector>

namespace seams {
namespace {

Clock& Installed() {
  static Clock clock;
  return clock;
}

struct Resets {
  std::mutex lock;
  std::vector<std::function<void()>> all;
};

Resets& Registered() {
  static Resets resets;
  return resets;
}

}  // namespace

uint64_t TickCount() {
  const Clock& clock = Installed();
  return clock.ticks ? clock.ticks() : ::GetTickCount64();
}

int64_t WallTime() {
  const Clock& clock = Installed();
  return clock.seconds ? clock.seconds() : static_cast<int64_t>(::_time64(nullptr));
}

Clock SetClock(Clock clock) {
  Clock old = Installed();
  Installed() = std::move(clock);
  return old;
}

ProcessState::ProcessState(std::function<void()> reset) {
  Resets& resets = Registered();
  std::lock_guard<std::mutex> hold(resets.lock);
  resets.all.push_back(std::move(reset));
}

void ResetProcessState() {
  Resets& resets = Registered();
  std::vector<std::function<void()>> all;
  {
    std::lock_guard<std::mutex> hold(resets.lock);
    all = resets.all;
  }
  for (const auto& reset : all) reset();
}

}  // namespace seams
