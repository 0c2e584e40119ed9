/*
 * Paints the items of owner-drawn list boxes. The base painter sizes rows from the window's font
 * and display resolution. It answers measure and compare requests and draws a clipped, framed item
 * with a numbered label. The derived painter keeps entries as parallel lists of path, text and
 * metafile, and draws each entry as a picture cell followed by its text. A picture is drawn only
 * when its cell is visible, its entry is not waiting and its file exists. A kept copy is used
 * first; otherwise the ask-behind hook may claim the picture, and failing that it is rendered in
 * place.
 */
#include "listbox/owner_draw.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "pictures/memory_dc.h"
#include "util/system.h"
#include "win/handles.h"

namespace {

// In pixels at kBaseDpi; ItemHeightForTextHeight scales it to the display before using it as the
// floor.
constexpr int kMinimumItemHeight = 20;
// Names are drawn as the files are named: an ampersand is a character like any other.
constexpr UINT kTextFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
// At 96 dpi on both axes PixelsToMillimetres gets int(96 × 39.3707) = 3779 dots per metre, so 10
// pixels come to about 2.65 mm.
constexpr double kInchesPerMetre = 39.370698751161434;

// The height of a sample text in the window's own font.
int TextHeightOf(HWND wnd) {
  // A missing or destroyed window gives 0, which ItemHeightForTextHeight turns into the minimum
  // height.
  if (!wnd || !::IsWindow(wnd)) return 0;
  win::WindowDc dc(wnd);
  if (!dc) return 0;
  auto font = reinterpret_cast<HFONT>(::SendMessageW(wnd, WM_GETFONT, 0, 0));
  win::SelectedObject selected(dc.get(), font);
  SIZE size{};
  const wchar_t sample[] = L"Test Apy_~|";
  ::GetTextExtentPoint32W(dc.get(), sample, static_cast<int>(std::size(sample) - 1), &size);
  return size.cy;
}

void FillWithColour(HDC dc, const RECT& rect, COLORREF colour) {
  win::Brush brush(::CreateSolidBrush(colour));
  ::FillRect(dc, &rect, brush.get());
}

// The text and the fill behind it in an entry's colours for a scope, then what they were.
class EntryText {
 public:
  // SetTextColor and SetBkColor return the colours they replace, which are kept for the destructor
  // to put back.
  EntryText(HDC dc, const EntryColours& colours)
      : dc_(dc), text_(::SetTextColor(dc, colours.text)), back_(::SetBkColor(dc, colours.textBack)) {}
  EntryText(const EntryText&) = delete;
  EntryText& operator=(const EntryText&) = delete;
  ~EntryText() {
    ::SetTextColor(dc_, text_);
    ::SetBkColor(dc_, back_);
  }

 private:
  HDC dc_;
  COLORREF text_, back_;
};

template <typename T>
bool SetAtIndex(std::vector<T>& list, int index, const T& value) {
  // A negative index changes nothing but still reports success.
  if (index < 0) return true;
  auto i = static_cast<size_t>(index);
  // Setting past the end grows only this list, padding it with default values. The other entry
  // lists keep their length, so their getters answer an empty string for the new index.
  if (i >= list.size()) list.resize(i + 1);
  list[i] = value;
  return true;
}

template <typename T>
T GetAtIndex(const std::vector<T>& list, int index) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return T();
  return list[static_cast<size_t>(index)];
}

}  // namespace

int ItemHeightForTextHeight(int textHeight, int dpi) {
  // Text 16 pixels high gives 24, above the floor of 20 at 96 dpi. At 144 dpi the floor is
  // MulDiv(20, 144, 96) = 30, so text 12 pixels high (18) gives 30.
  const int height = static_cast<int>(textHeight * 1.5);
  // The smallest height is a fixed figure: it grows with the display's scale as the font does.
  const int minimum = ::MulDiv(kMinimumItemHeight, dpi, kBaseDpi);
  return height < minimum ? minimum : height;
}

// ---- OwnerDraw ----

bool OwnerDraw::Attach(HWND wnd) {
  wnd_ = wnd;
  // The resolution is set before the height because the height's floor is scaled by it.
  SetDpi(wnd && ::IsWindow(wnd) ? GetWindowDpi(wnd) : kBaseDpi);
  SetItemHeight(ItemHeightForTextHeight(TextHeightOf(wnd), Dpi()));
  return true;
}

bool OwnerDraw::SetItemHeight(int height) {
  item_height_ = height;
  return true;
}

bool OwnerDraw::DrawItemContent(HDC dc, RECT rect, int index) {
  wchar_t text[128];
  std::swprintf(text, 128, L"%ls %2d", L"DrawItem で中身を描画します", index);
  ::DrawTextW(dc, text, -1, &rect, kTextFormat);
  return true;
}

bool OwnerDraw::MeasureItem(MEASUREITEMSTRUCT& mis) {
  mis.itemHeight = static_cast<UINT>(GetItemHeight());
  return true;
}

int OwnerDraw::CompareItem(const COMPAREITEMSTRUCT&) { return 0; }

bool OwnerDraw::DrawAll(HDC dc, RECT rect) { return DrawRows(dc, rect, GetItemCount()); }

bool OwnerDraw::DrawRows(HDC dc, RECT rect, int rows) {
  ::DrawEdge(dc, &rect, EDGE_BUMP, BF_RECT);
  RECT row = rect;
  // Rows are stacked from rect's top by item height and are not cut at its bottom.
  row.bottom = row.top + GetItemHeight();
  for (int i = 0; i < rows; ++i) {
    DrawItemContent(dc, row, i);
    ::OffsetRect(&row, 0, GetItemHeight());
  }
  return true;
}

bool OwnerDraw::DrawItem(const DRAWITEMSTRUCT& dis) {
  RECT item = dis.rcItem;
  const int index = static_cast<int>(dis.itemID);
  bool clipRight = false, clipBottom = false;
  // Only for list boxes with a known window: the item is cut to the client area. A side that was
  // cut loses its inset, so the frame seems to run on past the edge.
  if (dis.CtlType == ODT_LISTBOX && wnd_) {
    RECT client{}, visible{};
    ::GetClientRect(wnd_, &client);
    if (!::IntersectRect(&visible, &item, &client)) return false;
    clipRight = visible.right < item.right;
    clipBottom = visible.bottom < item.bottom;
    item = visible;
  }
  const bool selected = dis.itemState & ODS_SELECTED;
  FillWithColour(dis.hDC, item,
                 selected ? palette_.selected.back
                          : (dis.itemState & ODS_DISABLED) ? palette_.disabled : palette_.entry.back);
  // The frame sits 2 pixels in, leaving a border of the state's fill. The content sits a further 3
  // at the sides and 2 at top and bottom: for 0,0–100,24 the frame is 2,2–98,22 and the content
  // 5,4–95,20.
  RECT frame{item.left + 2, item.top + 2, item.right - (clipRight ? 0 : 2), item.bottom - (clipBottom ? 0 : 2)};
  RECT content{frame.left + 3, frame.top + 2, frame.right - (clipRight ? 0 : 3), frame.bottom - (clipBottom ? 0 : 2)};
  // Focus widens the border by one pixel on each uncut side; the content keeps its place.
  if (dis.itemState & ODS_FOCUS) {
    frame.left += 1;
    frame.top += 1;
    if (!clipRight) frame.right -= 1;
    if (!clipBottom) frame.bottom -= 1;
  }
  FillWithColour(dis.hDC, frame, palette_.list);
  // Background and frame are painted even for an index outside the list, but then no content is
  // drawn and false is returned.
  if (index < 0 || index >= GetItemCount()) return false;
  // A selected item keeps the context's current text colour. Others use GetTextColor, and the old
  // colour is restored afterwards.
  if (selected) return DrawItemContent(dis.hDC, content, index);
  COLORREF old = ::SetTextColor(dis.hDC, GetTextColor());
  DrawItemContent(dis.hDC, content, index);
  ::SetTextColor(dis.hDC, old);
  return true;
}

double OwnerDraw::PixelsToMillimetres(int pixels) const {
  // Without a window the pixel count comes back unchanged.
  if (!wnd_) return pixels;
  int dpiX = 0, dpiY = 0;
  {
    win::WindowDc dc(wnd_);
    if (dc) {
      dpiX = ::GetDeviceCaps(dc.get(), LOGPIXELSX);
      dpiY = ::GetDeviceCaps(dc.get(), LOGPIXELSY);
    } else {
      dpiX = dpiY = GetWindowDpi(nullptr);
    }
  }
  // The two axes are averaged and truncated to whole dots per metre; dividing by 1000 then gives
  // dots per millimetre.
  auto dotsPerMetre = static_cast<int>((dpiX * kInchesPerMetre + dpiY * kInchesPerMetre) * 0.5);
  return pixels / (dotsPerMetre / 1000.0);
}

// ---- OwnerDrawD_EMF ----

bool OwnerDrawD_EMF::Attach(HWND wnd) { return OwnerDraw::Attach(wnd); }

HBRUSH OwnerDraw::BrushOf(COLORREF colour, int slot) {
  // slot must be 0 or 1. A brush is made only when the slot is empty or its colour differs, so
  // alternating selected and plain items reuse two brushes.
  ColourBrush& held = brushes_[slot];
  if (!held.brush || held.colour != colour) {
    held.brush.reset(::CreateSolidBrush(colour));
    held.colour = colour;
  }
  return held.brush.get();
}

// The wait cursor is shown once per paint of the list (see the list's WM_PAINT), not per item.
bool OwnerDrawD_EMF::DrawItem(const DRAWITEMSTRUCT& dis) {
  const bool selected = dis.itemState & ODS_SELECTED;
  const EntryColours& colours = selected ? palette_.selected : palette_.entry;
  ::FillRect(dis.hDC, &dis.rcItem, BrushOf(colours.back, selected ? 1 : 0));
  RECT rect = dis.rcItem;
  ::InflateRect(&rect, -Scaled(2), -Scaled(1));
  std::optional<EntryText> text;
  // Colours are set only when the palette paints text. The optional's destructor restores them at
  // return, after the content is drawn.
  if (palette_.paintsText) text.emplace(dis.hDC, colours);
  return DrawItemContent(dis.hDC, rect, static_cast<int>(dis.itemID));
}

bool OwnerDrawD_EMF::DrawItemContent(HDC dc, RECT rect, int index) {
  // The cast to unsigned turns a negative index, such as -1, into a huge value, so one comparison
  // rejects both ends.
  if (static_cast<unsigned>(index) >= static_cast<unsigned>(GetEntryCount())) return true;
  const std::wstring text = GetEntryText(index);
  RECT cell = rect;
  // The cell is as wide as the item is high, at the content's left, with the content's height.
  cell.right = cell.left + GetItemHeight();
  const std::wstring metafile = GetEntryMetafile(index);
  // A list scrolled sideways moves the cell out of sight: nothing to draw, no file to ask.
  RECT clip{}, visible{};
  // When the clip box cannot be read, the cell is treated as visible.
  const bool shows = ::GetClipBox(dc, &clip) == ERROR || ::IntersectRect(&visible, &cell, &clip);
  // The one status query of the item: whether the picture is there, and whether the copy
  // kept in memory still shows the file as it is.
  if (shows && !metafile.empty() && !IsEntryWaiting(index)) {
    const FileStamp stamp = QueryFileStamp(metafile);
    // A kept copy matching the stamp is copied in. Otherwise ask_behind_ may claim the picture,
    // and only when the hook is unset or declines is the metafile rendered here.
    if (stamp.exists && !pictures_.DrawKept(dc, metafile, stamp, cell) &&
        !(ask_behind_ && ask_behind_(index, metafile, SIZE{cell.right - cell.left, cell.bottom - cell.top})))
      pictures_.Draw(dc, metafile, stamp, cell);
  }
  RECT textRect = rect;
  // The text starts Scaled(2) past the cell and is drawn whether or not a picture was.
  textRect.left = cell.right + Scaled(2);
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect, kTextFormat);
  return true;
}

// With item height 30 at 96 dpi this is 30 by 28.
SIZE OwnerDrawD_EMF::PictureCellSize() const {
  // As DrawItem places it: the item's rectangle less the margins, as wide as the item is high.
  return SIZE{GetItemHeight(), GetItemHeight() - 2 * Scaled(1)};
}

bool OwnerDrawD_EMF::DrawAll(HDC dc, RECT rect) {
  // Everything drawn into the given context now, pictures included: nothing is left for later.
  AskBehind ask = std::exchange(ask_behind_, AskBehind());
  const bool drawn = DrawRows(dc, rect, GetEntryCount());
  ask_behind_ = std::move(ask);
  return drawn;
}

bool OwnerDrawD_EMF::AddEntry(const std::wstring& path, const std::wstring& text, const std::wstring& metafile) {
  paths_.push_back(path);
  texts_.push_back(text);
  metafiles_.push_back(metafile);
  return true;
}

bool OwnerDrawD_EMF::SetEntryPath(int index, const std::wstring& value) { return SetAtIndex(paths_, index, value); }
bool OwnerDrawD_EMF::SetEntryText(int index, const std::wstring& value) { return SetAtIndex(texts_, index, value); }
bool OwnerDrawD_EMF::SetEntryMetafile(int index, const std::wstring& value) { return SetAtIndex(metafiles_, index, value); }

void OwnerDrawD_EMF::SetEntryWaiting(int index, bool waiting) {
  if (index < 0) return;
  const auto i = static_cast<size_t>(index);
  if (i >= waiting_.size()) {
    // Clearing a flag beyond the end leaves the list alone, because a missing flag already reads
    // as not waiting.
    if (!waiting) return;
    waiting_.resize(i + 1);
  }
  waiting_[i] = waiting;
}

bool OwnerDrawD_EMF::IsEntryWaiting(int index) const {
  return index >= 0 && static_cast<size_t>(index) < waiting_.size() && waiting_[static_cast<size_t>(index)];
}

bool OwnerDrawD_EMF::ClearEntries() {
  waiting_.clear();
  paths_.clear();
  texts_.clear();
  metafiles_.clear();
  return true;
}

std::wstring OwnerDrawD_EMF::GetEntryPath(int index) const { return GetAtIndex(paths_, index); }
std::wstring OwnerDrawD_EMF::GetEntryText(int index) const { return GetAtIndex(texts_, index); }
std::wstring OwnerDrawD_EMF::GetEntryMetafile(int index) const { return GetAtIndex(metafiles_, index); }
