/*
 * Checks AnchorControl against real child windows: each call stretches the child's anchored edges
 * to the parent's client edges, less the margins, leaves the other edges where they were, moves
 * the child there and returns the new rectangle in client coordinates. The fixture lays out three
 * children once in SetUp and again after each Resize, so a test compares the stored rectangles
 * before and after and against where the child really sits. A rectangle of zeros is the answer
 * when either window is null or destroyed, and AnchorMargins is checked to give zeros for a live,
 * a destroyed and a null window.
 */
#include "app/layout.h"

#include <gtest/gtest.h>

#include <string>

#include "rect_text.h"

namespace {

using testing_support::RectText;
using testing_support::SameRect;

// A zero rectangle is what AnchorControl and AnchorMargins give when they have no window to work
// on.
bool IsZero(const RECT& r) { return SameRect(r, RECT{0, 0, 0, 0}); }

// A parent with a caption, so that client and screen coordinates differ, and without a sizing
// frame, so that it takes any size it is given. In it the three controls the main dialog lays
// out: a left list anchored left and bottom, a right list anchored right and bottom, and a path
// box anchored right only.
class LayoutTest : public ::testing::Test {
 protected:
  static constexpr UINT kFolderAnchors = ANCHOR_LEFT | ANCHOR_BOTTOM;
  static constexpr UINT kProgramAnchors = ANCHOR_RIGHT | ANCHOR_BOTTOM;
  static constexpr UINT kPathAnchors = ANCHOR_RIGHT;

  // Every child starts with its edges away from the client edges, so the first LayOut visibly
  // moves each anchored edge.
  void SetUp() override {
    parent_ = ::CreateWindowExW(0, L"STATIC", L"layout parent", WS_POPUP | WS_CAPTION, 50, 50, 400, 300, nullptr, nullptr,
                                ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent_, nullptr);
    folders_ = Child(10, 40, 100, 150);
    programs_ = Child(120, 40, 200, 150);
    path_ = Child(120, 10, 200, 20);
    ASSERT_TRUE(folders_ && programs_ && path_);
    LayOut();
  }
  void TearDown() override {
    if (parent_) ::DestroyWindow(parent_);
  }

  // A visible STATIC child at (x, y) of size w by h in client coordinates; its right edge is x +
  // w, so folders_ spans 10 to 110.
  HWND Child(int x, int y, int w, int h) const {
    return ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, x, y, w, h, parent_, nullptr,
                             ::GetModuleHandleW(nullptr), nullptr);
  }

  // Where the child really is, in the parent's client coordinates.
  RECT Placed(HWND child) const {
    // GetWindowRect gives screen coordinates; mapping its two corner points to the parent undoes
    // the caption and border offset.
    RECT r{};
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(HWND_DESKTOP, parent_, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }

  RECT Client() const {
    RECT r{};
    ::GetClientRect(parent_, &r);
    return r;
  }

  // Runs every anchoring with zero margins and stores the returned rectangles for the tests to
  // compare with Placed.
  void LayOut() {
    const RECT none{0, 0, 0, 0};
    folderRect_ = AnchorControl(parent_, folders_, kFolderAnchors, none);
    programRect_ = AnchorControl(parent_, programs_, kProgramAnchors, none);
    pathRect_ = AnchorControl(parent_, path_, kPathAnchors, none);
  }

  // Grows (or shrinks) the parent's window, and so its client area, by dx and dy.
  void Resize(int dx, int dy) {
    // Changes the outer window size; without a sizing frame the client changes by the same dx and
    // dy, which the tests assert before laying out again.
    RECT w{};
    ::GetWindowRect(parent_, &w);
    ::SetWindowPos(parent_, nullptr, 0, 0, w.right - w.left + dx, w.bottom - w.top + dy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  HWND parent_ = nullptr, folders_ = nullptr, programs_ = nullptr, path_ = nullptr;
  RECT folderRect_{}, programRect_{}, pathRect_{};
};

TEST_F(LayoutTest, FirstLayoutPutsAnchoredEdgesOnTheClientEdgesAndKeepsTheOthers) {
  const RECT client = Client();
  // Anchoring the left edge moves only that edge: the right one stays at 10 + 100.
  EXPECT_TRUE(SameRect(folderRect_, RECT{0, 40, 110, client.bottom})) << RectText(folderRect_);
  // The program list keeps left 120 and top 40 and takes the client's right and bottom edges.
  EXPECT_TRUE(SameRect(programRect_, RECT{120, 40, client.right, client.bottom})) << RectText(programRect_);
  // Anchored right only, the path box keeps its top 10 and its bottom 10 + 20 = 30.
  EXPECT_TRUE(SameRect(pathRect_, RECT{120, 10, client.right, 30})) << RectText(pathRect_);
  EXPECT_TRUE(SameRect(Placed(folders_), folderRect_)) << RectText(Placed(folders_));
  EXPECT_TRUE(SameRect(Placed(programs_), programRect_)) << RectText(Placed(programs_));
  EXPECT_TRUE(SameRect(Placed(path_), pathRect_)) << RectText(Placed(path_));
}

TEST_F(LayoutTest, WideningTheParentWidensOnlyTheRightAnchoredControls) {
  const RECT before = Client();
  const RECT folders = folderRect_, programs = programRect_, path = pathRect_;
  Resize(100, 0);
  ASSERT_EQ(Client().right - before.right, 100);
  ASSERT_EQ(Client().bottom, before.bottom);
  LayOut();
  // The width grows by exactly the 100 pixels the client gained, while the left edge stays, as
  // checked below.
  EXPECT_EQ(programRect_.right - programRect_.left, programs.right - programs.left + 100);
  EXPECT_EQ(pathRect_.right - pathRect_.left, path.right - path.left + 100);
  EXPECT_TRUE(SameRect(folderRect_, folders)) << "the folder list keeps its width: " << RectText(folderRect_);
  EXPECT_EQ(programRect_.left, programs.left);
  EXPECT_EQ(pathRect_.left, path.left);
  EXPECT_TRUE(SameRect(Placed(programs_), programRect_)) << RectText(Placed(programs_));
  EXPECT_TRUE(SameRect(Placed(path_), pathRect_)) << RectText(Placed(path_));
}

TEST_F(LayoutTest, MakingTheParentTallerLengthensBothListsButNotThePathBox) {
  const RECT before = Client();
  const RECT folders = folderRect_, programs = programRect_, path = pathRect_;
  Resize(0, 50);
  ASSERT_EQ(Client().bottom - before.bottom, 50);
  LayOut();
  // Only the bottom follows the client, so the height grows by exactly the added 50 while the top
  // stays.
  EXPECT_EQ(folderRect_.bottom - folderRect_.top, folders.bottom - folders.top + 50);
  EXPECT_EQ(programRect_.bottom - programRect_.top, programs.bottom - programs.top + 50);
  EXPECT_EQ(folderRect_.top, folders.top);
  EXPECT_EQ(programRect_.top, programs.top);
  EXPECT_TRUE(SameRect(pathRect_, path)) << "the path box keeps its place and height: " << RectText(pathRect_);
  EXPECT_TRUE(SameRect(Placed(folders_), folderRect_)) << RectText(Placed(folders_));
  EXPECT_TRUE(SameRect(Placed(programs_), programRect_)) << RectText(Placed(programs_));
}

TEST_F(LayoutTest, MarginsKeepAnchoredEdgesAwayFromTheClientEdges) {
  const RECT client = Client();
  const RECT margins{3, 5, 7, 11};
  const RECT r = AnchorControl(parent_, path_, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM, margins);
  // Margins are read as left, top, right and bottom distances: 3 and 5 from the origin, 7 and 11
  // in from the client's right and bottom edges.
  EXPECT_TRUE(SameRect(r, RECT{3, 5, client.right - 7, client.bottom - 11})) << RectText(r);
  EXPECT_TRUE(SameRect(Placed(path_), r)) << RectText(Placed(path_));

  // With no anchors the control stays where it is.
  const RECT kept = AnchorControl(parent_, programs_, 0, margins);
  // programs_ has not moved since SetUp, so the result equals the rectangle stored there.
  EXPECT_TRUE(SameRect(kept, programRect_)) << RectText(kept);
}

TEST_F(LayoutTest, NothingMovesWithoutTwoLiveWindows) {
  const RECT folders = Placed(folders_);
  const RECT none{0, 0, 0, 0};
  // Creating then destroying a child leaves a stale handle, used both as the destroyed child and
  // as the destroyed parent.
  HWND gone = Child(1, 1, 5, 5);
  ::DestroyWindow(gone);
  struct Case {
    const char* what;
    HWND parent, child;
  } cases[] = {
      {"null child", parent_, nullptr},
      {"destroyed child", parent_, gone},
      {"null parent", nullptr, folders_},
      {"destroyed parent", gone, folders_},
  };
  for (const auto& c : cases) {
    const RECT r = AnchorControl(c.parent, c.child, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM, none);
    EXPECT_TRUE(IsZero(r)) << c.what << " " << RectText(r);
    // Even the cases that name folders_ as the child must leave it where SetUp put it.
    EXPECT_TRUE(SameRect(Placed(folders_), folders)) << c.what;
  }
}

TEST_F(LayoutTest, AClientNarrowerThanTheControlsLeftGivesANegativeWidthUnchanged) {
  RECT w{};
  ::GetWindowRect(parent_, &w);
  const int clientWidth = Client().right;
  // Shrink the client to 60 pixels, left of the program list's left edge at 120.
  Resize(60 - clientWidth, 0);
  ASSERT_EQ(Client().right, 60) << "the parent should accept the narrow size";
  LayOut();
  // Only the right edge follows the client: left stays 120 and right becomes 60, a width of minus
  // 60 that is returned as it is.
  EXPECT_EQ(programRect_.left, 120);
  EXPECT_EQ(programRect_.right, 60);
  EXPECT_LT(programRect_.right, programRect_.left) << RectText(programRect_);
  EXPECT_EQ(pathRect_.right, 60);
  EXPECT_EQ(Placed(programs_).left, 120) << "the control's left edge stays";
}

TEST(AnchorMargins, AreZeroForAnyWindow) {
  HWND wnd = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               ::GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(wnd, nullptr);
  EXPECT_TRUE(IsZero(AnchorMargins(wnd))) << RectText(AnchorMargins(wnd));
  ::DestroyWindow(wnd);
  EXPECT_TRUE(IsZero(AnchorMargins(wnd))) << "a destroyed window";
  EXPECT_TRUE(IsZero(AnchorMargins(nullptr)));
}

}  // namespace
