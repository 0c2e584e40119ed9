// One way for tests to replace the program's clock, folders and keys: a scoped object that
// installs a replacement through the program's hook and puts the previous one back when it
// goes, on every path out of the test.
#pragma once

#include <windows.h>

#include <cstdint>
#include <utility>

#include "win/seams.h"

namespace testing_support {

// setter(value) installs value and returns what it replaced, as every hook of the program does.
template <typename T, typename Setter = T (*)(T)>
class ScopedOverride {
 public:
  ScopedOverride(Setter setter, T value) : setter_(setter), old_(setter(std::move(value))) {}
  ~ScopedOverride() { setter_(std::move(old_)); }
  ScopedOverride(const ScopedOverride&) = delete;
  ScopedOverride& operator=(const ScopedOverride&) = delete;

 private:
  Setter setter_;
  T old_;
};

// A clock that stands still until the test moves it; both halves move together.
class FakeClock {
 public:
  explicit FakeClock(int64_t seconds = 1'700'000'000, uint64_t ticks = 1'000'000)
      : ticks_(ticks), seconds_(seconds), old_(seams::SetClock(Hooks())) {}
  ~FakeClock() { seams::SetClock(std::move(old_)); }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  void AdvanceMs(uint64_t ms) {
    ticks_ += ms;
    millis_ += ms;
    seconds_ += static_cast<int64_t>(millis_ / 1000);
    millis_ %= 1000;
  }
  void AdvanceSeconds(int64_t s) { AdvanceMs(static_cast<uint64_t>(s) * 1000); }
  void SetWallTime(int64_t seconds) { seconds_ = seconds; }
  [[nodiscard]] uint64_t Ticks() const { return ticks_; }
  [[nodiscard]] int64_t Seconds() const { return seconds_; }

 private:
  seams::Clock Hooks() {
    return seams::Clock{[this] { return ticks_; }, [this] { return seconds_; }};
  }
  uint64_t ticks_;
  int64_t seconds_;
  uint64_t millis_ = 0;
  seams::Clock old_;
};

// Forgets the program's once-per-process state before and after a test.
class FreshProcessState {
 public:
  FreshProcessState() { seams::ResetProcessState(); }
  ~FreshProcessState() { seams::ResetProcessState(); }
  FreshProcessState(const FreshProcessState&) = delete;
  FreshProcessState& operator=(const FreshProcessState&) = delete;
};

}  // namespace testing_support
