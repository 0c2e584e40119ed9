// Fitting a stored window rectangle into the work area of its monitor.
#include "settings/window_placement.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <climits>

#include "rect_text.h"

namespace {

using testing_support::RectText;
using testing_support::SameRect;

struct FitCase {
  const char* what;
  RECT stored, work;
  int monitors;
  RECT expected;
};

// Besides containment, the rectangle must have a positive width and height, so a collapsed
// rectangle fails even when its edges lie inside.
bool Inside(const RECT& r, const RECT& work) {
  return r.left >= work.left && r.top >= work.top && r.right <= work.right && r.bottom <= work.bottom &&
         r.right > r.left && r.bottom > r.top;
}

TEST(FitRectToWorkArea, MovesInsideAtTheOldSizeOrCutsToTheWorkArea) {
  const RECT one{0, 0, 1920, 1040};
  // The second monitor lies right of the first; its work area has a task bar on the left.
  const RECT second{1980, 0, 3840, 1080};
  // Traced examples: "partly below and right" is 200x100 and is moved back until right=1920 and
  // bottom=1040. "wider than the work area" is 2000 wide, so it is cut to 0..1920 horizontally
  // while keeping its top and bottom. With two monitors, results keep one pixel clear of every
  // edge, so {1980,0,...} becomes {1981,1,...}.
  const FitCase cases[] = {
      {"inside stays", {100, 100, 500, 400}, one, 1, {100, 100, 500, 400}},
      {"touching edges stay with one monitor", {0, 0, 1920, 1040}, one, 1, {0, 0, 1920, 1040}},
      {"partly left", {-50, 10, 350, 310}, one, 1, {0, 10, 400, 310}},
      {"partly below and right", {1800, 1000, 2000, 1100}, one, 1, {1720, 940, 1920, 1040}},
      {"wider than the work area", {100, 100, 2100, 600}, one, 1, {0, 100, 1920, 600}},
      {"larger every way", {-10, -10, 5000, 5000}, one, 1, {0, 0, 1920, 1040}},
      {"wholly off to the right", {5000, 200, 5400, 500}, one, 1, {1520, 200, 1920, 500}},
      {"wholly above", {100, -900, 500, -600}, one, 1, {100, 0, 500, 300}},
      {"second monitor, inside", {2100, 100, 2500, 400}, second, 2, {2100, 100, 2500, 400}},
      {"second monitor, on its edge", {1980, 0, 2400, 300}, second, 2, {1981, 1, 2401, 301}},
      {"second monitor, right edge", {3500, 700, 3840, 1080}, second, 2, {3499, 699, 3839, 1079}},
      {"second monitor, larger", {1000, -100, 5000, 2000}, second, 2, {1981, 1, 3839, 1079}},
      {"primary of two, partly outside", {-300, 50, 100, 250}, one, 2, {1, 50, 401, 250}},
      {"extreme edges", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, one, 1, {0, 0, 1920, 1040}},
      {"extreme position", {INT_MAX - 400, INT_MAX - 300, INT_MAX, INT_MAX}, one, 1, {1520, 740, 1920, 1040}},
      {"extreme negative position", {INT_MIN, INT_MIN, INT_MIN + 400, INT_MIN + 300}, second, 2, {1981, 1, 2381, 301}},
  };
  for (const auto& c : cases) {
    RECT got = FitRectToWorkArea(c.stored, c.work, c.monitors);
    EXPECT_TRUE(SameRect(got, c.expected)) << c.what << ": " << RectText(got) << " expected " << RectText(c.expected);
    RECT usable = c.work;
    // When two or more monitors are counted, the fitted rectangle must stay one pixel inside the
    // work area, so the check shrinks it the same way. With one monitor, touching the edges is
    // allowed.
    if (c.monitors >= 2) ::InflateRect(&usable, -1, -1);
    EXPECT_TRUE(Inside(got, usable)) << c.what;
  }
}

// A rectangle saved at one display scale, restored at another: scaled around its top-left
// corner, then fitted as any other.
TEST(ScaleRectForDpi, KeepsTheSizeOnScreenThenFitsIntoTheWorkArea) {
  const RECT one{0, 0, 1920, 1040};
  // Traced examples: "96 to 144" scales 600x450 by 1.5 to 900x675, giving right 1000 and bottom
  // 725. In "rounded", 151.5 and 148.5 become 152 and 149, so halves go up. A stored resolution
  // outside 48..960 (zero, negative, 47, 961 or absurd) leaves the rectangle unscaled.
  const struct {
    const char* what;
    RECT stored;
    int stored_dpi, current_dpi;
    RECT work;
    int monitors;
    RECT expected;
  } cases[] = {
      {"96 to 144", {100, 50, 700, 500}, 96, 144, one, 1, {100, 50, 1000, 725}},
      {"144 to 96", {100, 50, 1000, 725}, 144, 96, one, 1, {100, 50, 700, 500}},
      {"120 to 192", {10, 20, 510, 320}, 120, 192, one, 1, {10, 20, 810, 500}},
      {"rounded to the nearest pixel", {0, 0, 101, 99}, 96, 144, one, 1, {0, 0, 152, 149}},
      {"negative corner stays the corner", {-300, -200, -100, -100}, 96, 192, RECT{-2000, -1000, 1000, 1000}, 1,
       {-300, -200, 100, 0}},
      {"same resolution", {100, 50, 700, 500}, 144, 144, one, 1, {100, 50, 700, 500}},
      {"lowest trusted", {0, 0, 100, 100}, 48, 96, one, 1, {0, 0, 200, 200}},
      {"highest trusted", {0, 0, 1000, 500}, 960, 96, one, 1, {0, 0, 100, 50}},
      {"zero", {100, 50, 700, 500}, 0, 144, one, 1, {100, 50, 700, 500}},
      {"negative", {100, 50, 700, 500}, -96, 144, one, 1, {100, 50, 700, 500}},
      {"below 48", {100, 50, 700, 500}, 47, 144, one, 1, {100, 50, 700, 500}},
      {"above 960", {100, 50, 700, 500}, 961, 144, one, 1, {100, 50, 700, 500}},
      {"absurd", {100, 50, 700, 500}, 2000000000, 144, one, 1, {100, 50, 700, 500}},
      // Scaled beyond the work area: moved back inside, then cut to it.
      {"scaled past the right edge", {1200, 100, 1800, 500}, 96, 144, one, 1, {1020, 100, 1920, 700}},
      {"scaled larger than the work area", {100, 100, 1500, 900}, 96, 192, one, 1, {0, 0, 1920, 1040}},
      {"scaled larger on a second monitor", {2000, 10, 3000, 900}, 96, 144, RECT{1920, 0, 3840, 1080}, 2,
       {2000, 1, 3500, 1079}},
      {"extreme edges", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 96, 144, one, 1, {0, 0, 1920, 1040}},
  };
  // In "scaled larger on a second monitor", 1000x890 becomes 1500x1335. The width fits at
  // 2000..3500, but the height is cut to 1..1079, one pixel inside the two-monitor work area.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RECT scaled = ScaleRectForDpi(c.stored, c.stored_dpi, c.current_dpi);
    // The top-left corner never moves with scaling; only the right and bottom edges change.
    EXPECT_EQ(scaled.left, c.stored.left);
    EXPECT_EQ(scaled.top, c.stored.top);
    const RECT got = FitRectToWorkArea(scaled, c.work, c.monitors);
    EXPECT_TRUE(SameRect(got, c.expected)) << RectText(got) << " expected " << RectText(c.expected);
  }
}

TEST(ScaleRectForDpi, LeavesRectanglesWithoutASizeAlone) {
  // Rectangles with zero or negative width or height come back unchanged. In the last check, a 1x1
  // rectangle scaled by 48/960 would round to nothing, so it keeps its single pixel.
  for (const RECT& r : {RECT{0, 0, 0, 0}, RECT{500, 100, 100, 300}, RECT{100, 300, 400, 300}})
    EXPECT_TRUE(SameRect(ScaleRectForDpi(r, 96, 144), r)) << RectText(r);
  // The smallest window stays a window however far it shrinks.
  EXPECT_TRUE(SameRect(ScaleRectForDpi({5, 5, 6, 6}, 960, 48), RECT{5, 5, 6, 6}));
}

TEST(FitRectToWorkArea, OnlyRectanglesWithASizeArePlaced) {
  struct {
    RECT r;
    bool placeable;
  } const cases[] = {
      {{0, 0, 0, 0}, false},
      {{100, 100, 100, 300}, false},
      {{500, 100, 100, 300}, false},
      {{100, 300, 400, 100}, false},
      {{INT_MAX, INT_MAX, INT_MIN, INT_MIN}, false},
      {{-5, -5, 1, 1}, true},
      {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, true},
  };
  // Placeable means a positive width and height. The full int range counts as placeable even
  // though its width does not fit in an int, while the inverted extremes do not.
  for (const auto& c : cases) EXPECT_EQ(IsPlaceableRect(c.r), c.placeable) << RectText(c.r);
}

TEST(FitRectToWorkArea, CentresDoNotOverflow) {
  // The midpoint is found without overflow and rounds toward zero. INT_MAX-1..INT_MAX gives
  // INT_MAX-1, and -3..0 gives -1 rather than -2.
  POINT p = RectCentre({INT_MAX - 1, INT_MIN, INT_MAX, INT_MIN + 2});
  EXPECT_EQ(p.x, INT_MAX - 1);
  EXPECT_EQ(p.y, INT_MIN + 1);
  p = RectCentre({-3, -3, 0, 0});
  EXPECT_EQ(p.x, -1);  // toward zero
  EXPECT_EQ(p.y, -1);
}

TEST(GetMonitorWorkArea, OneMonitorAnswersThePrimaryWorkArea) {
  RECT expected{};
  ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &expected, 0));
  RECT work{};
  // The point lies far away from any monitor. On a single-monitor machine the call must report the
  // primary work area and return true; with more monitors, only a non-empty area is checked.
  const bool primary = GetMonitorWorkArea({-100000, 100000}, &work);
  if (::GetSystemMetrics(SM_CMONITORS) < 2) {
    EXPECT_TRUE(primary);
    EXPECT_TRUE(SameRect(work, expected)) << RectText(work);
  }
  EXPECT_GT(work.right, work.left);
  EXPECT_GT(work.bottom, work.top);
  // Passing a null output pointer must not change the returned answer.
  EXPECT_EQ(GetMonitorWorkArea({0, 0}, nullptr), GetMonitorWorkArea({0, 0}, &work));
}

}  // namespace
