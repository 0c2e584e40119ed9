#include "app/start_scan.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "pictures/picture_service.h"
#include "scoped_override.h"
#include "temp_tree.h"
#include "util/environment.h"

namespace {

using testing_support::FakeClock;
using testing_support::FreshProcessState;
using testing_support::ScopedOverride;
using testing_support::TempTree;

// The start's scan starts the picture threads of the service it was given before the dialog
// asks for them: the lists then get the very ones it made. It looks pictures up in that
// service's cache, under its temporary folder.
TEST(StartScan, StartsTheServicesPictureThreadsAndLooksUpInItsCache) {
  TempTree tree;
  FreshProcessState fresh;  // the day's folder, for the look-ups of paths that are missing
  ScopedOverride<TempPathSource> temp(&SetTempPathSource, [&tree] { return tree.Root() + L"\\"; });
  FakeClock clock;
  auto pictures = std::make_shared<PictureService>();
  std::optional<StartLists> found;
  {
    StartScan scan(pictures);
    found = scan.Take();
  }
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(pictures->Worker().use_count(), 2) << "the scan keeps none of its own";
  EXPECT_EQ(found->folderLooks.size(), found->model->Folders().size());
  for (const MetafileLookup& look : found->folderLooks) {
    if (look.inCache) {
      EXPECT_EQ(look.metafile.rfind(pictures->Cache().Base(), 0), 0u) << testing::PrintToString(look.metafile);
    }
  }
}

}  // namespace
