#include "diag/start_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A start made at 10 s (in 100 ns units) whose clock the test moves.
struct TestStart {
  int64_t now = 100'000'000;
  StartSteps steps{[this] { return now; }, 100'000'000};
  void AdvanceMicroseconds(int64_t us) { now += us * 10; }
};

TEST(StartSteps, EachStepIsTimedFromTheProcessCreationOnceInTheOrderMet) {
  TestStart start;
  start.AdvanceMicroseconds(2'500);
  start.steps.Mark(L"guard");
  start.AdvanceMicroseconds(1'000);
  start.steps.Mark(L"settings");
  start.AdvanceMicroseconds(37'049);
  start.steps.Mark(L"folder_paint");
  // Met again later (a second fill, a later paint): the start's own time stays.
  start.AdvanceMicroseconds(500'000);
  start.steps.Mark(L"guard");
  start.steps.Mark(L"idle");

  const std::vector<std::wstring> expected = {
      L"start step guard 2.5 ms (process 42)",
      L"start step settings 3.5 ms (process 42)",
      L"start step folder_paint 40.5 ms (process 42)",
      L"start step idle 540.5 ms (process 42)",
  };
  EXPECT_EQ(start.steps.Lines(42), expected);
  EXPECT_TRUE(start.steps.Marked(L"settings"));
  EXPECT_FALSE(start.steps.Marked(L"placement"));
}

TEST(StartSteps, MarksAreKeptWhetherOrNotTheLinesAreOn) {
  TestStart start;
  EXPECT_FALSE(start.steps.On());
  start.steps.Mark(L"guard");  // before the settings are read
  start.steps.SetOn(true);
  start.steps.Mark(L"settings");
  EXPECT_TRUE(start.steps.On());
  EXPECT_EQ(start.steps.Lines(1).size(), 2u);
}

}  // namespace
