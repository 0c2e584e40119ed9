#include "app/start_scan.h"

#include <gtest/gtest.h>

#include <memory>

#include "pictures/picture_worker.h"
#include "scoped_override.h"
#include "temp_tree.h"
#include "util/environment.h"

namespace {

using testing_support::FakeClock;
using testing_support::FreshProcessState;
using testing_support::ScopedOverride;
using testing_support::TempTree;

// The start's scan makes the lists' picture threads before the dialog asks for them, and keeps
// them for as long as it lives: the lists get the very ones it made, and they go with it.
TEST(StartScan, MakesThePictureThreadsTheListsAskForAndKeepsThemWhileItLives) {
  TempTree tree;
  FreshProcessState fresh;
  ScopedOverride<TempPathSource> temp(&SetTempPathSource, [&tree] { return tree.Root() + L"\\"; });
  FakeClock clock;
  std::weak_ptr<PictureWorker> asked;
  {
    StartScan scan;
    EXPECT_TRUE(scan.Take().has_value());
    asked = PictureWorker::Shared();  // the asker lets go at once
    EXPECT_FALSE(asked.expired());
  }
  EXPECT_TRUE(asked.expired());
}

}  // namespace
