// Fitting a stored window rectangle into the work area of its monitor.
#include "settings/window_placement.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <climits>

namespace {

struct FitCase {
  const char* what;
  RECT stored, work;
  int monitors;
  RECT expected;
};

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

bool Inside(const RECT& r, const RECT& work) {
  return r.left >= work.left && r.top >= work.top && r.right <= work.right && r.bottom <= work.bottom &&
         r.right > r.left && r.bottom > r.top;
}

TEST(FitRectToWorkArea, MovesInsideAtTheOldSizeOrCutsToTheWorkArea) {
  const RECT one{0, 0, 1920, 1040};
  // The second monitor lies right of the first; its work area has a task bar on the left.
  const RECT second{1980, 0, 3840, 1080};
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
    EXPECT_TRUE(Same(got, c.expected)) << c.what << ": " << Text(got) << " expected " << Text(c.expected);
    RECT usable = c.work;
    if (c.monitors >= 2) ::InflateRect(&usable, -1, -1);
    EXPECT_TRUE(Inside(got, usable)) << c.what;
  }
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
  for (const auto& c : cases) EXPECT_EQ(IsPlaceableRect(c.r), c.placeable) << Text(c.r);
}

TEST(FitRectToWorkArea, CentresDoNotOverflow) {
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
  const bool primary = GetMonitorWorkArea({-100000, 100000}, &work);
  if (::GetSystemMetrics(SM_CMONITORS) < 2) {
    EXPECT_TRUE(primary);
    EXPECT_TRUE(Same(work, expected)) << Text(work);
  }
  EXPECT_GT(work.right, work.left);
  EXPECT_GT(work.bottom, work.top);
  EXPECT_EQ(GetMonitorWorkArea({0, 0}, nullptr), GetMonitorWorkArea({0, 0}, &work));
}

}  // namespace
