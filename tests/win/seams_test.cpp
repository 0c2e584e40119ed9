/*
 * Tests the process-wide seams in win/seams.h: clock overrides installed through SetClock, here
 * via FakeClock and ScopedOverride, and resets registered as ProcessState objects. Each override
 * is scoped, so leaving a scope restores whatever was active before, and the system clock comes
 * back once none is left. ResetProcessState runs every registered callback, which lets
 * function-local caches be cleared between tests.
 */
#include "win/seams.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

#include "scoped_override.h"

namespace {

using testing_support::FakeClock;
using testing_support::ScopedOverride;

TEST(Clock, FakeClockDrivesBothHalvesAndTheSystemsClockComesBack) {
  {
    // Wall time counts seconds and tick count milliseconds; AdvanceMs moves both by the same step.
    FakeClock clock(1'700'000'000, 5'000);
    EXPECT_EQ(seams::TickCount(), 5'000u);
    EXPECT_EQ(seams::WallTime(), 1'700'000'000);
    clock.AdvanceMs(1'500);
    EXPECT_EQ(seams::TickCount(), 6'500u);
    // 1,500 ms carried one whole second, and the leftover 500 ms is kept, so the next 500 ms
    // completes another second.
    EXPECT_EQ(seams::WallTime(), 1'700'000'001);
    clock.AdvanceMs(500);
    EXPECT_EQ(seams::WallTime(), 1'700'000'002) << "milliseconds carry into seconds";
  }
  const uint64_t before = ::GetTickCount64();
  const uint64_t ticks = seams::TickCount();
  EXPECT_GE(ticks, before);
  // With no override left, the seam must read the real tick count, so it lands at or just after
  // the sample taken before it.
  EXPECT_LT(ticks - before, 60'000u);
  EXPECT_LT(std::llabs(seams::WallTime() - static_cast<int64_t>(::_time64(nullptr))), 60);
}

TEST(Clock, TickCount32WrapsAsGetTickCountDoes) {
  // Truncating 0x1'0000'0010 ms to 32 bits leaves 0x10, just as GetTickCount wraps.
  FakeClock clock(0, 0x1'0000'0010ull);
  EXPECT_EQ(seams::TickCount32(), 0x10u);
}

TEST(Clock, AnEmptyHalfKeepsTheSystemsAnswer) {
  // A null wall-time function leaves that half on the system clock.
  ScopedOverride<seams::Clock> ticksOnly(&seams::SetClock, seams::Clock{[] { return uint64_t{42}; }, nullptr});
  EXPECT_EQ(seams::TickCount(), 42u);
  EXPECT_LT(std::llabs(seams::WallTime() - static_cast<int64_t>(::_time64(nullptr))), 60);
}

TEST(Clock, OverridesNestAndUnwindInOrder) {
  FakeClock outer(100, 1'000);
  {
    FakeClock inner(200, 2'000);
    EXPECT_EQ(seams::TickCount(), 2'000u);
  }
  EXPECT_EQ(seams::TickCount(), 1'000u);
  EXPECT_EQ(seams::WallTime(), 100);
}

// State of this test's own, computed once and registered for reset as program units do.
int& CachedAnswer(int* computations) {
  static int value = 0;
  static bool known = false;
  // The registered reset clears only the flag, so the next call recomputes value.
  static seams::ProcessState reset([] { known = false; });
  if (!known) {
    value = ++*computations;
    known = true;
  }
  return value;
}

TEST(ProcessState, ResetMakesOnceComputedStateComputedAgain) {
  int computations = 0;
  { testing_support::FreshProcessState fresh; }
  EXPECT_EQ(CachedAnswer(&computations), 1);
  EXPECT_EQ(CachedAnswer(&computations), 1);
  seams::ResetProcessState();
  EXPECT_EQ(CachedAnswer(&computations), 2);
  {
    testing_support::FreshProcessState fresh;
    EXPECT_EQ(CachedAnswer(&computations), 3);
  }
  // Leaving FreshProcessState resets again, so the answer cached inside its scope is not seen
  // afterwards.
  EXPECT_EQ(CachedAnswer(&computations), 4) << "a fresh state is left behind as well";
}

}  // namespace
