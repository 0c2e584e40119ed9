/*
 * Pixel tests of the launcher list's painter and of the base OwnerDraw class, plus its item-height
 * rule, entry storage and millimetre conversion. ListHost builds a draw request the way the parent
 * would and passes it through OnReflect. TextReference draws the expected text with the same
 * DrawTextW flags, so a painted item can be compared exactly. The PainterPixels fixture records a
 * red square metafile and fixes the item height at 20. Each case fixes a part of the layout: a 20
 * × 18 picture cell at x 2, text from x 24, background colours per state and palette, clipping of
 * the cell, and rows drawn at the item height.
 */
#include "listbox/owner_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "listbox/drag_list.h"
#include "pictures/memory_dc.h"
#include "pictures/picture_support.h"
#include "temp_tree.h"
#include "win/handles.h"
#include "win/window.h"

namespace {

using testing_support::Canvas;
using testing_support::kInk;
using testing_support::RecordRedSquare;
using testing_support::TempTree;

constexpr int kListId = 100;
// Single-line, vertically centred text, the flags every reference uses; DT_NOPREFIX is added only
// where a test asks for it.
constexpr UINT kDrawFlags = DT_SINGLELINE | DT_VCENTER;

// A parent window with one owner-drawn list box of the launcher's kind attached to it.
struct ListHost {
  // Hidden by default so the pixel tests do not depend on the screen; ListPaint passes visible to
  // get real painting. extraStyle is OR-ed into the list's styles.
  explicit ListHost(DWORD extraStyle = 0, bool visible = false)
      : window(WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0)), parent(window.Hwnd()) {
    HWND wnd = ::CreateWindowExW(0, L"LISTBOX", L"",
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY |
                                     LBS_NOINTEGRALHEIGHT | extraStyle,
                                 0, 0, 260, 240, parent, reinterpret_cast<HMENU>(kListId),
                                 ::GetModuleHandleW(nullptr), nullptr);
    EXPECT_TRUE(window.Attach(list, wnd));
    list.SubclassWindow();
    list.AttachPainter();
  }

  // Draws item id as the parent's draw request would, into dc.
  bool Draw(HDC dc, UINT id, UINT state, RECT item) {
    // Only the fields the painter reads are filled, always with ODA_DRAWENTIRE. OnReflect must
    // handle the message; the painter's own answer comes back in result, and Draw returns it as a
    // bool.
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_LISTBOX;
    dis.CtlID = kListId;
    dis.itemID = id;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = state;
    dis.hwndItem = list.Hwnd();
    dis.hDC = dc;
    dis.rcItem = item;
    LRESULT result = 0;
    EXPECT_TRUE(list.OnReflect(WM_DRAWITEM, kListId, reinterpret_cast<LPARAM>(&dis), result));
    return result != 0;
  }

  win::ReflectingHost window;
  // Taken from window in the initializer list; declared after window, so it is initialized after
  // it.
  HWND parent;
  ListBoxDragD_EMF list;
};

using testing_support::IsRed;

// The text as it should appear: on the background, at rect, with the canvas's text colour.
std::unique_ptr<Canvas> TextReference(int w, int h, int background, const std::wstring& text, RECT rect,
                                      UINT extraFlags = 0) {
  auto c = std::make_unique<Canvas>(w, h);
  // The background is given as a system colour index, and the text uses the canvas context's own
  // text colour.
  c->FillWith(background);
  ::DrawTextW(c->Dc(), text.c_str(), static_cast<int>(text.size()), &rect, kDrawFlags | extraFlags);
  return c;
}

class PainterPixels : public testing::Test {
 protected:
  TempTree tree;
  // Declared after tree, so the temporary folder exists when the metafile is recorded into it.
  std::wstring red = RecordRedSquare(tree.Path(L"red.emf"));
  ListHost host;
  static constexpr RECT kItem{0, 0, 200, 20};

  void SetUp() override { host.list.SetItemHeight(20); }  // the smallest height, whatever the font
};

TEST_F(PainterPixels, IconCellThenTextWhetherOrNotThePictureExists) {
  const COLORREF window = ::GetSysColor(COLOR_WINDOW);
  struct Case {
    std::wstring metafile;
    bool picture;
  } cases[] = {{red, true}, {tree.Path(L"missing.emf"), false}, {L"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.metafile));
    host.list.Reset();
    host.list.AddEntry(L"C:\\x\\Notepad.lnk", L"Notepad", c.metafile);
    Canvas item(200, 20);
    EXPECT_TRUE(host.Draw(item.Dc(), 0, 0, kItem));

    // The whole item is filled; the rectangle shrinks by 1 at top and bottom.
    EXPECT_TRUE(item.AllOf(window, {0, 0, 200, 1}));
    EXPECT_TRUE(item.AllOf(window, {0, 19, 200, 20}));
    // Nothing at x 0-1 (the shrink) nor at 22-23 (between the cell and the text).
    EXPECT_TRUE(item.AllOf(window, {0, 0, 2, 20}));
    EXPECT_TRUE(item.AllOf(window, {22, 0, 24, 20}));
    // The cell covers x 2 to 22 and y 1 to 19; the loops stay inside it so the margins are not
    // checked.
    if (c.picture) {
      // The square fills the 20 x 18 cell but for its halftoned 1-pixel margins.
      for (int y = 3; y < 17; ++y)
        for (int x = 4; x < 20; ++x) ASSERT_TRUE(IsRed(item.At(x, y))) << x << "," << y;
    } else {
      EXPECT_TRUE(item.AllOf(window, {2, 0, 22, 20})) << "a missing picture leaves the background";
    }
    // The text starts at x = 24, vertically centred in rows 1-18.
    auto expected = TextReference(200, 20, COLOR_WINDOW, L"Notepad", {24, 1, 198, 19});
    // Makes sure the reference actually holds ink, so the exact comparison below is not satisfied
    // by two blank images.
    EXPECT_GT(expected->CountOf(kInk, {24, 0, 200, 20}), 10);
    // The comparison starts at x 22, leaving out the picture cell, which differs from case to
    // case.
    EXPECT_EQ(item.FirstDifference(*expected, {22, 0, 200, 20}), "");
  }
}

TEST_F(PainterPixels, SelectedItemsUseTheHighlightAndKeepTheTextColour) {
  host.list.AddEntry(L"C:\\x\\Notepad.lnk", L"Notepad", L"");
  const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
  // Without this check a highlight that equals the window colour would let the test pass
  // unselected drawing.
  ASSERT_NE(highlight, ::GetSysColor(COLOR_WINDOW));
  Canvas selected(200, 20);
  EXPECT_TRUE(host.Draw(selected.Dc(), 0, ODS_SELECTED, kItem));
  // No metafile, so the whole cell shows the highlight colour.
  EXPECT_TRUE(selected.AllOf(highlight, {0, 0, 24, 20}));
  EXPECT_TRUE(selected.AllOf(highlight, {0, 19, 200, 20}));
  auto expected = TextReference(200, 20, COLOR_HIGHLIGHT, L"Notepad", {24, 1, 198, 19});
  EXPECT_EQ(selected.FirstDifference(*expected, {0, 0, 200, 20}), "");
  EXPECT_GT(selected.CountOf(kInk, {24, 0, 200, 20}), 10) << "the text lost the context's colour";
  // After drawing, the context still has kInk as its text colour and TRANSPARENT as its background
  // mode.
  EXPECT_EQ(::GetTextColor(selected.Dc()), kInk);
  EXPECT_EQ(::GetBkMode(selected.Dc()), TRANSPARENT);

  // The focus adds no rectangle.
  Canvas focused(200, 20);
  // Adding ODS_FOCUS changes no pixel: no focus rectangle is drawn.
  EXPECT_TRUE(host.Draw(focused.Dc(), 0, ODS_SELECTED | ODS_FOCUS, kItem));
  EXPECT_EQ(focused.FirstDifference(selected, {0, 0, 200, 20}), "");
}

TEST_F(PainterPixels, TheDarkPaletteFillsAndInksEntriesAndLeavesTheContextAsItWas) {
  const Palette dark = MakePalette(Look::Dark);
  host.list.SetPalette(dark);
  host.list.AddEntry(L"C:\\x\\Notepad.lnk", L"Notepad", L"");
  for (bool selected : {false, true}) {
    SCOPED_TRACE(selected ? "selected" : "not selected");
    // The palette supplies a back and a text colour for each of the two states.
    const EntryColours& colours = selected ? dark.selected : dark.entry;
    Canvas item(200, 20);
    EXPECT_TRUE(host.Draw(item.Dc(), 0, selected ? ODS_SELECTED : 0, kItem));
    EXPECT_TRUE(item.AllOf(colours.back, {0, 0, 24, 20}));
    EXPECT_TRUE(item.AllOf(colours.back, {0, 19, 200, 20}));
    EXPECT_GT(item.CountOf(colours.text, {24, 0, 200, 20}), 10) << "the name is not in the palette's text colour";
    // No kInk pixel at all shows that the palette's text colour replaced the context's colour.
    EXPECT_EQ(item.CountOf(kInk, {0, 0, 200, 20}), 0) << "the context's own ink was used";
    EXPECT_EQ(::GetTextColor(item.Dc()), kInk);
    EXPECT_EQ(::GetBkMode(item.Dc()), TRANSPARENT);
  }
  // Light again: the name in the context's ink on the system's window colour, as always.
  host.list.SetPalette(MakePalette(Look::Light));
  Canvas item(200, 20);
  EXPECT_TRUE(host.Draw(item.Dc(), 0, 0, kItem));
  auto expected = TextReference(200, 20, COLOR_WINDOW, L"Notepad", {24, 1, 198, 19});
  EXPECT_EQ(item.FirstDifference(*expected, {0, 0, 200, 20}), "");
}

TEST_F(PainterPixels, RequestsOutsideTheEntriesFillOnlyTheBackground) {
  struct Case {
    int entries;
    UINT id, state;
    int background;
  } cases[] = {
      {0, static_cast<UINT>(-1), 0, COLOR_WINDOW},  // an empty list with the focus
      {0, static_cast<UINT>(-1), ODS_SELECTED, COLOR_HIGHLIGHT},
      {2, 2, 0, COLOR_WINDOW},
      {2, static_cast<UINT>(-1), ODS_FOCUS, COLOR_WINDOW},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entries << " entries, item " << static_cast<int>(c.id));
    host.list.Reset();
    for (int i = 0; i < c.entries; ++i) host.list.AddEntry(L"C:\\x\\a.exe", L"Some text", red);
    Canvas item(200, 20);
    EXPECT_TRUE(host.Draw(item.Dc(), c.id, c.state, kItem));
    EXPECT_TRUE(item.AllOf(::GetSysColor(c.background), {0, 0, 200, 20}));
  }
}

TEST_F(PainterPixels, NamesAreDrawnAsTheFilesAreNamedAmpersandsIncluded) {
  // Each render starts from an empty list, so the single entry is item 0.
  auto render = [&](const std::wstring& text) {
    host.list.Reset();
    host.list.AddEntry(L"C:\\x\\a.exe", text, L"");
    auto c = std::make_unique<Canvas>(200, 20);
    host.Draw(c->Dc(), 0, 0, kItem);
    return c;
  };
  const RECT all{0, 0, 200, 20}, textRect{24, 1, 198, 19};
  // Each name must match a reference drawn with DT_NOPREFIX, so each ampersand is drawn literally;
  // "a&&b" shows both ampersands.
  for (const wchar_t* name : {L"A&B", L"AT&T", L"Tom & Jerry", L"a&&b", L"&"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
    auto drawn = render(name);
    EXPECT_EQ(drawn->FirstDifference(*TextReference(200, 20, COLOR_WINDOW, name, textRect, DT_NOPREFIX), all), "");
  }
  // With prefix processing "A&B" would read "AB" with the B underlined: the references differ.
  EXPECT_NE(TextReference(200, 20, COLOR_WINDOW, L"A&B", textRect)
                ->FirstDifference(*TextReference(200, 20, COLOR_WINDOW, L"A&B", textRect, DT_NOPREFIX), all),
            "");
}

// A list scrolled sideways (or an item cut at the top) moves the icon cell partly or wholly
// out of sight: the picture appears only inside the cell, and a cell out of sight draws
// nothing, also when one of its edges falls on 0.
TEST_F(PainterPixels, ACellScrolledOutOfSightDrawsNoPicture) {
  // The entry has empty text, so red pixels can only come from the picture.
  host.list.AddEntry(L"C:\\x\\a.exe", L"", red);
  const struct {
    const char* name;
    RECT item;
    RECT cell;  // where the picture may show: the shrunk item's first 20 x 18 pixels
  } cases[] = {
      {"in place", {0, 0, 200, 20}, {2, 1, 22, 19}},
      {"scrolled by 10", {-10, 0, 190, 20}, {-8, 1, 12, 19}},
      {"scrolled by 18", {-18, 0, 182, 20}, {-16, 1, 4, 19}},
      {"scrolled by the item height + 2: the cell ends at 0", {-22, 0, 178, 20}, {-20, 1, 0, 19}},
      {"scrolled by 30", {-30, 0, 170, 20}, {-28, 1, -8, 19}},
      {"cut at the top: the cell ends at 0", {0, -19, 200, 1}, {2, -18, 22, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(200, 40);
    host.Draw(canvas.Dc(), 0, 0, c.item);
    RECT visible{};
    const RECT all{0, 0, 200, 40};
    // IntersectRect reports FALSE for an empty overlap. The cell {-20, 1, 0, 19} therefore counts
    // as out of sight even though its right edge lies on 0.
    const bool shows = ::IntersectRect(&visible, &c.cell, &all) != FALSE;
    int inside = 0, outside = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 200; ++x) {
        if (!IsRed(canvas.At(x, y))) continue;
        const POINT p{x, y};
        (::PtInRect(&c.cell, p) ? inside : outside) += 1;
      }
    EXPECT_EQ(outside, 0) << "a picture outside its cell";
    if (shows)
      EXPECT_GT(inside, 0) << "the visible part of the cell lost its picture";
    else
      EXPECT_EQ(inside, 0);
  }
}

// Row i spans y i·h to (i + 1)·h. With h = 20, x = 10 lies inside the cell (2 to 22), so rows 0
// and 1 show red and rows 2 and 3, which have no entry, do not.
TEST_F(PainterPixels, DrawAllPutsOneRowPerEntryAtTheItemHeight) {
  host.list.AddEntry(L"C:\\x\\a.exe", L"a", red);
  host.list.AddEntry(L"C:\\x\\b.exe", L"b", red);
  const int h = host.list.GetItemHeight();
  Canvas all(200, 4 * h);
  EXPECT_TRUE(host.list.DrawAllEntries(all.Dc(), {0, 0, 200, 4 * h}));
  EXPECT_TRUE(IsRed(all.At(h / 2, h / 2)));
  EXPECT_TRUE(IsRed(all.At(h / 2, h + h / 2)));
  EXPECT_FALSE(IsRed(all.At(h / 2, 2 * h + h / 2))) << "a row beyond the entries";
  EXPECT_FALSE(IsRed(all.At(h / 2, 3 * h + h / 2)));
}

TEST(ListPaint, TheListBoxPaintsItsItemsThroughThePainter) {
  TempTree tree;
  std::wstring red = RecordRedSquare(tree.Path(L"red.emf"));
  ListHost host(0, true);
  for (int i = 0; i < 3; ++i) host.list.AddEntry(L"C:\\x\\a.exe", L"entry", red);
  host.list.SetCurSel(1);
  ::InvalidateRect(host.list.Hwnd(), nullptr, TRUE);
  ::UpdateWindow(host.list.Hwnd());

  const int h = host.list.GetItemHeight();
  RECT client{};
  ::GetClientRect(host.list.Hwnd(), &client);
  Canvas shot(client.right, client.bottom);
  {
    // The window DC is released at the end of the block, before the checks.
    win::WindowDc dc(host.list.Hwnd());
    ASSERT_TRUE(dc);
    ASSERT_TRUE(::BitBlt(shot.Dc(), 0, 0, client.right, client.bottom, dc.get(), 0, 0, SRCCOPY));
  }
  // The cell of each item is at x 2 to 2 + h; the rows' first lines show the background.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(IsRed(shot.At(2 + h / 2, i * h + h / 2))) << "item " << i;
  EXPECT_FALSE(IsRed(shot.At(2 + h / 2, 3 * h + h / 2)));
  // x = client.right - 3 lies right of any text. Row 0 and row 2 show the window colour; row 1,
  // the selection, shows the highlight.
  EXPECT_EQ(shot.At(client.right - 3, 0), ::GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(shot.At(client.right - 3, h), ::GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(shot.At(client.right - 3, 2 * h), ::GetSysColor(COLOR_WINDOW));
}

TEST(BasePainter, PlaceholderShowsTheLabelAndTheNumberInTwoPlaces) {
  OwnerDraw painter;
  const RECT rect{0, 0, 400, 24};
  struct Case {
    int index;
    const wchar_t* shown;
  } cases[] = {{7, L"DrawItem で中身を描画します  7"}, {12, L"DrawItem で中身を描画します 12"}};
  for (const auto& c : cases) {
    Canvas drawn(400, 24);
    drawn.FillWith(COLOR_WINDOW);
    EXPECT_TRUE(painter.DrawItemContent(drawn.Dc(), rect, c.index));
    EXPECT_EQ(drawn.FirstDifference(*TextReference(400, 24, COLOR_WINDOW, c.shown, rect), rect), "") << c.index;
  }
  // The comparison tells one space from two.
  auto one = TextReference(400, 24, COLOR_WINDOW, L"DrawItem で中身を描画します 7", rect);
  auto two = TextReference(400, 24, COLOR_WINDOW, L"DrawItem で中身を描画します  7", rect);
  EXPECT_NE(one->FirstDifference(*two, rect), "");
}

TEST(BasePainter, ItemFrameBorderFocusAndClipping) {
  OwnerDraw painter;
  const COLORREF window = ::GetSysColor(COLOR_WINDOW), light = ::GetSysColor(COLOR_3DLIGHT);
  ASSERT_NE(window, light);
  auto draw = [&](UINT id, UINT state, RECT item, Canvas& c) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_LISTBOX;
    dis.itemID = id;
    dis.itemState = state;
    dis.hDC = c.Dc();
    dis.rcItem = item;
    dis.hwndItem = painter.Window();
    return painter.DrawItem(dis);
  };

  // A disabled item: a 2-pixel border of the 3D light colour around a window-coloured frame.
  Canvas disabled(100, 30);
  // The frame is 2 pixels wide: pixels 1 and 98 are light, and pixels 2 and 97 are already the
  // window colour.
  EXPECT_TRUE(draw(0, ODS_DISABLED, {0, 0, 100, 30}, disabled));
  EXPECT_EQ(disabled.At(1, 15), light);
  EXPECT_EQ(disabled.At(98, 15), light);
  EXPECT_EQ(disabled.At(50, 1), light);
  EXPECT_EQ(disabled.At(50, 28), light);
  EXPECT_EQ(disabled.At(2, 2), window);
  EXPECT_EQ(disabled.At(97, 27), window);
  EXPECT_EQ(::GetTextColor(disabled.Dc()), kInk) << "the text colour is restored";
  // Text inside the frame is black although the context's ink is kInk.
  EXPECT_GT(disabled.CountOf(RGB(0, 0, 0), {5, 4, 95, 26}), 10) << "unselected text is black";

  // The focus moves the frame in by one more pixel.
  Canvas focused(100, 30);
  EXPECT_TRUE(draw(0, ODS_DISABLED | ODS_FOCUS, {0, 0, 100, 30}, focused));
  // With focus, (2, 2) turns light and (3, 3) is the first window-coloured pixel.
  EXPECT_EQ(focused.At(2, 2), light);
  EXPECT_EQ(focused.At(3, 3), window);

  // Only item 0 exists for the base painter.
  Canvas beyond(100, 30);
  EXPECT_FALSE(draw(1, 0, {0, 0, 100, 30}, beyond));

  // In a list 100 pixels wide, an item running past the right edge keeps no border there.
  ListHost host;
  ::SetWindowPos(host.list.Hwnd(), nullptr, 0, 0, 100 + ::GetSystemMetrics(SM_CXVSCROLL), 120,
                 SWP_NOMOVE | SWP_NOZORDER);
  RECT client{};
  ::GetClientRect(host.list.Hwnd(), &client);
  painter.Attach(host.list.Hwnd());
  Canvas clipped(300, 30);
  EXPECT_TRUE(draw(0, ODS_DISABLED, {0, 0, 300, 30}, clipped));
  // A 300-pixel item is cut at the client's right edge, so no light border is drawn at
  // client.right - 1, while the left border remains.
  EXPECT_EQ(clipped.At(client.right - 1, 15), window);
  EXPECT_EQ(clipped.At(client.right, 15), RGB(0x40, 0x40, 0x40)) << "drawn outside the client area";
  EXPECT_EQ(clipped.At(1, 15), light);
  // An item below the client area is not drawn at all.
  Canvas hidden(300, 30);
  // An item that starts below the client area is not drawn, and DrawItem returns false.
  EXPECT_FALSE(draw(0, 0, {0, client.bottom + 5, 300, client.bottom + 25}, hidden));
}

TEST(ItemHeight, FromTheTextHeight) {
  // The table matches the larger of 20 and one and a half times the text height, rounded down: 13
  // gives 19.5 and so 20, 15 gives 22, 31 gives 46.
  const int cases[][2] = {{0, 20}, {12, 20}, {13, 20}, {14, 21}, {15, 22}, {16, 24}, {31, 46}};
  for (const auto& c : cases) EXPECT_EQ(ItemHeightForTextHeight(c[0]), c[1]) << "text height " << c[0];
}

int MeasuredTextHeight(HWND wnd) {
  // The list's own font is selected into a window DC; the sample string includes high and low
  // strokes so its height covers the full line.
  win::WindowDc dc(wnd);
  auto font = reinterpret_cast<HFONT>(::SendMessageW(wnd, WM_GETFONT, 0, 0));
  win::SelectedObject selected(dc.get(), font);
  SIZE size{};
  ::GetTextExtentPoint32W(dc.get(), L"Test Apy_~|", 11, &size);
  return size.cy;
}

TEST(ItemHeight, AttachMeasuresTheListFontAndTheListFollows) {
  ListHost host;
  // For each font, AttachPainter measures again, and the painter, LB_GETITEMHEIGHT and the
  // WM_MEASUREITEM reply must all give the height from the table.
  for (int pixels : {-9, -27, -41}) {
    win::Font font(::CreateFontW(pixels, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma"));
    ::SendMessageW(host.list.Hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
    const int measured = MeasuredTextHeight(host.list.Hwnd());
    ASSERT_GT(measured, 0);
    const int expected = ItemHeightForTextHeight(measured);  // its table is pinned above
    EXPECT_TRUE(host.list.AttachPainter());
    EXPECT_EQ(host.list.GetItemHeight(), expected) << "font " << pixels << ", text height " << measured;
    EXPECT_EQ(host.list.Send(LB_GETITEMHEIGHT, 0), expected);
    MEASUREITEMSTRUCT mis{ODT_LISTBOX, kListId, 0, 0, 0, 0};
    LRESULT result = 0;
    EXPECT_TRUE(host.list.OnReflect(WM_MEASUREITEM, kListId, reinterpret_cast<LPARAM>(&mis), result));
    EXPECT_EQ(mis.itemHeight, static_cast<UINT>(expected));
    ::SendMessageW(host.list.Hwnd(), WM_SETFONT, 0, FALSE);
  }
  // The tallest font is past the minimum, so the measurement counted.
  EXPECT_GT(host.list.GetItemHeight(), 20);

  OwnerDrawD_EMF painter;
  EXPECT_EQ(painter.GetItemHeight(), 20);
  painter.SetItemHeight(33);
  // Attaching to no window, or to a destroyed one, still succeeds and restores the 20-pixel
  // height, discarding the 33 set before.
  EXPECT_TRUE(painter.Attach(nullptr));
  EXPECT_EQ(painter.GetItemHeight(), 20);
  // Created and destroyed at once, so the handle names no window.
  HWND gone = ::CreateWindowExW(0, L"LISTBOX", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ::DestroyWindow(gone);
  painter.SetItemHeight(33);
  EXPECT_TRUE(painter.Attach(gone));
  EXPECT_EQ(painter.GetItemHeight(), 20);
  COMPAREITEMSTRUCT cis{};
  EXPECT_EQ(painter.CompareItem(cis), 0);
}

TEST(Entries, SettersGrowTheirOwnListOnly) {
  OwnerDrawD_EMF painter;
  // Paths, texts and metafiles are kept in separate lists. Each setter grows only its own list,
  // and the entry count follows the paths.
  for (int i = 0; i < 3; ++i)
    painter.AddEntry(L"C:\\p" + std::to_wstring(i), L"t" + std::to_wstring(i), L"m" + std::to_wstring(i));
  // Setting text at index 5 of 3 grows only the text list; index 4 is filled with an empty string.
  EXPECT_TRUE(painter.SetEntryText(5, L"five"));
  EXPECT_EQ(painter.GetEntryCount(), 3) << "the count is the number of paths";
  EXPECT_EQ(painter.GetEntryText(5), L"five");
  EXPECT_EQ(painter.GetEntryText(4), L"");
  EXPECT_EQ(painter.GetEntryText(2), L"t2");
  EXPECT_TRUE(painter.SetEntryMetafile(3, L"m3"));
  EXPECT_EQ(painter.GetEntryMetafile(3), L"m3");
  EXPECT_EQ(painter.GetEntryCount(), 3);
  EXPECT_TRUE(painter.SetEntryPath(1, L"C:\\q"));
  EXPECT_EQ(painter.GetEntryPath(1), L"C:\\q");
  EXPECT_EQ(painter.GetEntryText(1), L"t1");
  // Setting a path at index 4 grows the path list to 5 entries, and the count follows.
  EXPECT_TRUE(painter.SetEntryPath(4, L"C:\\r"));
  EXPECT_EQ(painter.GetEntryCount(), 5);

  // Negative indexes and indexes past the end give an empty string instead of failing.
  for (int index : {-1, -100, 5, 6, 1000}) {
    EXPECT_EQ(painter.GetEntryPath(index), L"") << index;
    EXPECT_EQ(painter.GetEntryMetafile(index), L"") << index;
  }
  EXPECT_EQ(painter.GetEntryMetafile(4), L"") << "grown by the path, empty";
  EXPECT_EQ(painter.GetEntryText(6), L"");
  EXPECT_EQ(painter.GetEntryText(-1), L"");
  EXPECT_TRUE(painter.ClearEntries());
  EXPECT_EQ(painter.GetEntryCount(), 0);
  EXPECT_EQ(painter.GetEntryText(5), L"");
}

TEST(Entries, ClearingEmptiesItemsEntriesAndDragPathsTogether) {
  // Both ways of clearing run on a freshly built host.
  const std::pair<const char*, std::function<bool(ListBoxDragD_EMF&)>> clearers[] = {
      {"ClearEntries", [](ListBoxDragD_EMF& l) { return l.ClearEntries(); }},
      {"Reset", [](ListBoxDragD_EMF& l) { return l.Reset(); }},
  };
  for (const auto& [name, clear] : clearers) {
    SCOPED_TRACE(name);
    ListHost host;
    for (int i = 0; i < 3; ++i) {
      host.list.AddEntry(L"C:\\p" + std::to_wstring(i), L"text " + std::to_wstring(i), L"");
      // The drag paths form a separate list, filled alongside the entries.
      host.list.DragPaths().push_back(L"C:\\p" + std::to_wstring(i));
    }
    // The list box keeps the string it was given.
    host.list.SetEntryText(1, L"changed");
    EXPECT_EQ(host.list.GetEntryText(1), L"changed");
    EXPECT_EQ(host.list.GetItemText(1), L"text 1");
    ASSERT_EQ(host.list.GetCount(), 3);
    // One call must empty the list box items, the painter's entries and the drag paths.
    EXPECT_TRUE(clear(host.list));
    EXPECT_EQ(host.list.GetCount(), 0);
    EXPECT_EQ(host.list.Painter().GetEntryCount(), 0);
    EXPECT_EQ(host.list.GetEntryPath(0), L"");
    EXPECT_TRUE(host.list.DragPaths().empty());
  }
}

TEST(Millimetres, PixelsWithoutAWindowAndTheDisplayResolutionWithOne) {
  OwnerDraw painter;
  // Without a window, the value comes back unchanged.
  EXPECT_DOUBLE_EQ(painter.PixelsToMillimetres(123), 123.0);
  EXPECT_DOUBLE_EQ(painter.PixelsToMillimetres(-4), -4.0);

  ListHost host;
  painter.Attach(host.list.Hwnd());
  int dpiX = 0, dpiY = 0;
  {
    win::WindowDc dc(host.list.Hwnd());
    dpiX = ::GetDeviceCaps(dc.get(), LOGPIXELSX);
    dpiY = ::GetDeviceCaps(dc.get(), LOGPIXELSY);
  }
  // Whole dots per metre of the screen's resolution: 3779 at 96, 4724 at 120, 5669 at 144.
  const struct {
    int dpi;
    double dotsPerMillimetre;
  } screens[] = {{96, 3.779}, {120, 4.724}, {144, 5.669}};
  bool known = false;
  for (const auto& screen : screens)
    if (dpiX == screen.dpi && dpiY == screen.dpi) {
      known = true;
      // Example: at 96 dots per inch, 100 pixels give 100 / 3.779, about 26.46 mm.
      EXPECT_DOUBLE_EQ(painter.PixelsToMillimetres(100), 100 / screen.dotsPerMillimetre);
    }
  // The screen must have the same resolution on both axes, and it must be one of the three listed.
  EXPECT_TRUE(known) << "no figure for " << dpiX << " x " << dpiY << " dots per inch";
  EXPECT_DOUBLE_EQ(painter.PixelsToMillimetres(0), 0.0);
}

}  // namespace
