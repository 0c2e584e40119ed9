/*
 * Tests DialogFlow, which tracks a dialog through the states Starting, Shown, Following and
 * Closing, by feeding it event sequences and checking each answer, whether a model from the watch
 * would be applied after that step, and the final state. Each case gets a fresh flow, so no state
 * carries from one case to the next. A second test covers PlaceOf and PlaceIn, which record a
 * list's selected and top rows by their paths and find them again in a changed list.
 */
#include "app/dialog_flow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using State = DialogFlow::State;
using Focus = DialogFlow::Focus;
using List = std::vector<std::wstring>;

// Each event stands for one DialogFlow call; Answer maps an event to its method.
enum class Event { Paint, StartFollowing, FolderFocus, Close };

// One event and what the flow answers: a bool for Paint, StartFollowing and Close, a Focus for
// FolderFocus; then whether a model from the watch would be applied.
struct Step {
  Event event;
  int answer;
  bool takesModels;
};

// Widens every reply to int so that one table column holds both the bool answers and the Focus
// values; an event outside the enum gives -1.
int Answer(DialogFlow& flow, Event e) {
  switch (e) {
    case Event::Paint: return flow.Painted();
    case Event::StartFollowing: return flow.StartFollowing();
    case Event::FolderFocus: return static_cast<int>(flow.FolderFocus());
    case Event::Close: return flow.Close();
  }
  return -1;
}

// The Focus values as ints, so they sit in Step::answer beside true and false.
constexpr int kNothing = static_cast<int>(Focus::Nothing), kKeep = static_cast<int>(Focus::KeepList),
              kRefill = static_cast<int>(Focus::Refill);

// In the second case, Paint answers true and moves the flow to Shown. The first FolderFocus after
// that keeps the list and the next one refills it. With no StartFollowing, the flow ends in Shown.
TEST(DialogFlow, TransitionsAsATable) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    State last;
  } const cases[] = {
      {"the start's focus comes before the first paint: later gains fill anew",
       {{Event::FolderFocus, kNothing, false},
        {Event::Paint, true, true},
        {Event::StartFollowing, true, true},
        {Event::FolderFocus, kRefill, true},
        {Event::FolderFocus, kRefill, true}},
       State::Following},
      {"the start's focus comes after the first paint: that one keeps the list",
       {{Event::Paint, true, true}, {Event::FolderFocus, kKeep, true}, {Event::FolderFocus, kRefill, true}},
       State::Shown},
      {"only the first paint starts following",
       {{Event::Paint, true, true}, {Event::Paint, false, true}, {Event::StartFollowing, true, true},
        {Event::Paint, false, true}, {Event::StartFollowing, false, true}},
       State::Following},
      {"following is not started before the window has painted",
       {{Event::StartFollowing, false, false}, {Event::Paint, true, true}},
       State::Shown},
      {"a change that arrives while closing is let go, and so is a focus gain",
       {{Event::Paint, true, true},
        {Event::StartFollowing, true, true},
        {Event::Close, true, false},
        {Event::FolderFocus, kNothing, false},
        {Event::Paint, false, false}},
       State::Closing},
      {"closed before the posted start of following arrived",
       {{Event::Paint, true, true}, {Event::Close, true, false}, {Event::StartFollowing, false, false}},
       State::Closing},
      {"the session ends, then the window is destroyed: teardown runs once",
       {{Event::Paint, true, true}, {Event::StartFollowing, true, true}, {Event::Close, true, false},
        {Event::Close, false, false}},
       State::Closing},
      {"closed while still starting",
       {{Event::Close, true, false}, {Event::Paint, false, false}, {Event::Close, false, false}},
       State::Closing},
  };
  // SCOPED_TRACE puts the case text and the step index on any failure, so a broken row can be
  // found in the table.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DialogFlow flow;
    // Every case starts in Starting, which is checked before any event.
    EXPECT_EQ(flow.Current(), State::Starting);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      EXPECT_EQ(Answer(flow, c.steps[i].event), c.steps[i].answer);
      // Checked after every step, so the table pins down when models start being applied (the
      // first paint) and when they stop (a Close that answers true).
      EXPECT_EQ(flow.TakesModels(), c.steps[i].takesModels);
    }
    EXPECT_EQ(flow.Current(), c.last);
  }
}

TEST(ListPlaceTest, SelectionAndTopStayOnTheirPathsAndAreDroppedWhenThePathWent) {
  const List before{L"C:\\a\\", L"C:\\b\\", L"C:\\c\\", L"C:\\d\\", L"C:\\e\\"};
  struct Case {
    const char* what;
    int selected, top;
    List after;
    int wantSelected, wantTop;
  } const cases[] = {
      {"an entry added above both", 3, 2, {L"C:\\0\\", L"C:\\a\\", L"C:\\b\\", L"C:\\c\\", L"C:\\d\\", L"C:\\e\\"}, 4, 3},
      {"an entry removed above both", 3, 2, {L"C:\\b\\", L"C:\\c\\", L"C:\\d\\", L"C:\\e\\"}, 2, 1},
      {"the selected entry went: nothing selected", 3, 2, {L"C:\\a\\", L"C:\\b\\", L"C:\\c\\", L"C:\\e\\"}, -1, 2},
      {"the top entry went: the top stays at its index", 4, 2, {L"C:\\a\\", L"C:\\b\\", L"C:\\d\\", L"C:\\e\\"}, 3, 2},
      {"the top entry went and the list is shorter than its index", 0, 4, {L"C:\\a\\", L"C:\\x\\"}, 0, 1},
      {"nothing was selected", -1, 0, before, -1, 0},
      {"everything went", 1, 1, {}, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The place is taken from the list before the change and resolved only in the list after it.
    const ListPlace place = PlaceOf(before, c.selected, c.top);
    const ListIndexes at = PlaceIn(c.after, place);
    EXPECT_EQ(at.selected, c.wantSelected);
    EXPECT_EQ(at.top, c.wantTop);
  }
}

}  // namespace
