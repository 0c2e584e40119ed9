/*
 * Checks that MutexS and CriticalS only record whether they are held, never blocking, and that
 * LockHolder unlocks when its scope is left.
 */
#include "util/lock_markers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(LockMarkers, RecordTheHeldFlagAndNeverWait) {
  MutexS mutex;
  EXPECT_EQ(mutex.Held(), 0);
  EXPECT_TRUE(mutex.Lock(0));
  EXPECT_TRUE(mutex.Lock());  // a second lock does not wait either
  // Held is a flag, not a count: two locks give 1, and one unlock brings it back to 0.
  EXPECT_EQ(mutex.Held(), 1);
  EXPECT_TRUE(mutex.Unlock());
  EXPECT_EQ(mutex.Held(), 0);

  CriticalS critical;
  EXPECT_TRUE(critical.Lock());
  EXPECT_EQ(critical.Held(), 1);
  EXPECT_TRUE(critical.Unlock());
  EXPECT_EQ(critical.Held(), 0);
}

TEST(LockMarkers, TheHolderUnlocksOnEveryPathOutAlsoWhenAnExceptionPasses) {
  CriticalS critical;
  MutexS mutex;
  {
    LockHolder<CriticalS> hold(critical);
    EXPECT_EQ(critical.Held(), 1);
  }
  EXPECT_EQ(critical.Held(), 0);
  try {
    LockHolder<MutexS> hold(mutex);
    EXPECT_EQ(mutex.Held(), 1);
    // The exception leaves the scope through the holder's destructor, which still unlocks.
    throw std::runtime_error("passes through");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(mutex.Held(), 0);
}

}  // namespace
