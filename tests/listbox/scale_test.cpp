// The icon lists on displays of other scales: fixed pixel figures grow with the scale, what
// follows the font follows it, and a change of scale re-measures the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "listbox/drag_list.h"
#include "pictures/memory_dc.h"
#include "listbox/owner_draw.h"
#include "pictures/picture_support.h"
#include "temp_tree.h"
#include "util/system.h"
#include "win/handles.h"

namespace {

using testing_support::Canvas;
using testing_support::kInk;
using testing_support::RecordRedSquare;
using testing_support::TempTree;

using testing_support::IsRed;

TEST(Scale, TheSmallestItemHeightGrowsWithTheDisplay) {
  const int cases[][3] = {{12, 96, 20}, {12, 144, 30}, {20, 144, 30}, {21, 144, 31}, {24, 144, 36}, {12, 192, 40}};
  for (const auto& c : cases)
    EXPECT_EQ(ItemHeightForTextHeight(c[0], c[1]), c[2]) << "text height " << c[0] << " at " << c[1] << " dpi";
}

TEST(Scale, AtOneAndAHalfTimesTheInsetsAndTheGapBeforeTheTextGrowToo) {
  TempTree tree;
  OwnerDrawD_EMF painter;
  painter.SetDpi(144);
  painter.SetItemHeight(30);
  painter.AddEntry(L"C:\\x\\Notepad.lnk", L"Notepad", RecordRedSquare(tree.Path(L"red.emf")));
  Canvas item(300, 30);
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_LISTBOX;
  dis.itemID = 0;
  dis.hDC = item.Dc();
  dis.rcItem = {0, 0, 300, 30};
  ASSERT_TRUE(painter.DrawItem(dis));
  const COLORREF window = ::GetSysColor(COLOR_WINDOW);
  // Insets of 3 at the sides and 2 at top and bottom (2 and 1 at the base scale).
  EXPECT_TRUE(item.AllOf(window, {0, 0, 3, 30}));
  EXPECT_TRUE(item.AllOf(window, {0, 0, 300, 2}));
  EXPECT_TRUE(item.AllOf(window, {0, 28, 300, 30}));
  // The picture fills the 30 x 26 cell from x = 3 but for its halftoned edges.
  for (int y = 5; y < 25; ++y)
    for (int x = 5; x < 31; ++x) ASSERT_TRUE(IsRed(item.At(x, y))) << x << "," << y;
  // Three pixels between the cell and the text (two at the base scale).
  EXPECT_TRUE(item.AllOf(window, {33, 0, 36, 30}));
  Canvas expected(300, 30);
  win::Brush brush(::CreateSolidBrush(window));
  RECT all{0, 0, 300, 30}, text{36, 2, 297, 28};
  ::FillRect(expected.Dc(), &all, brush.get());
  ::DrawTextW(expected.Dc(), L"Notepad", 7, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  for (int y = 0; y < 30; ++y)
    for (int x = 33; x < 300; ++x) ASSERT_EQ(item.At(x, y), expected.At(x, y)) << x << "," << y;
}

TEST(Scale, AChangeOfScaleMeasuresTheListAgainWithItsNewFont) {
  win::ReflectingHost parent;
  ListBoxDragD_EMF list;
  ASSERT_TRUE(parent.Attach(list, ::CreateWindowExW(0, L"LISTBOX", L"",
                                                     WS_CHILD | WS_VISIBLE | LBS_NOTIFY | LBS_OWNERDRAWFIXED |
                                                         LBS_HASSTRINGS,
                                                     0, 0, 200, 200, parent.Hwnd(), reinterpret_cast<HMENU>(9),
                                                     ::GetModuleHandleW(nullptr), nullptr)));
  list.SubclassWindow();
  list.AttachPainter();
  list.AddEntry(L"C:\\x\\a-rather-long-name.exe", L"a-rather-long-name", L"");
  const int before = list.GetItemHeight();
  const int extentBefore = static_cast<int>(list.Send(LB_GETHORIZONTALEXTENT));

  // What the dialog manager does on a move to a display of twice the scale: a larger font.
  win::Font font(::CreateFontW(-32, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma"));
  ::SendMessageW(list.Hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
  EXPECT_EQ(list.GetItemHeight(), before) << "nothing measured before the change is announced";
  ::SendMessageW(list.Hwnd(), WM_DPICHANGED_AFTERPARENT, 0, 0);

  int measured = 0;
  {
    win::WindowDc dc(list.Hwnd());
    win::SelectedObject selected(dc.get(), font.get());
    SIZE size{};
    ::GetTextExtentPoint32W(dc.get(), L"Test Apy_~|", 11, &size);
    measured = size.cy;
  }
  EXPECT_GT(measured * 3 / 2, before);
  // The rule from a text height is pinned by its own table; here the list follows the new font.
  EXPECT_EQ(list.GetItemHeight(), ItemHeightForTextHeight(measured, GetWindowDpi(list.Hwnd())));
  EXPECT_EQ(list.Send(LB_GETITEMHEIGHT, 0), list.GetItemHeight());
  EXPECT_GT(static_cast<int>(list.Send(LB_GETHORIZONTALEXTENT)), extentBefore) << "the extent follows the font";
  ::SendMessageW(list.Hwnd(), WM_SETFONT, 0, FALSE);
}

TEST(Scale, SystemMetricsAtAnotherScale) {
  const int base = GetSystemMetricAtDpi(SM_CXVSCROLL, 96);
  EXPECT_EQ(base, ::GetSystemMetrics(SM_CXVSCROLL)) << "the tests' display is at the base scale";
  EXPECT_NEAR(GetSystemMetricAtDpi(SM_CXVSCROLL, 192), 2 * base, 1);
}

}  // namespace
