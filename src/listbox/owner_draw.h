// Painters of owner-drawn list boxes: item height, measure and compare answers, and the
// drawing of each item (an icon cell replayed from a metafile, then the text).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "pictures/picture_cache.h"
#include "util/palette.h"
#include "win/handles.h"

// The resolution at which the painters' fixed pixel figures hold as written.
constexpr int kBaseDpi = 96;

// The item height for a list font whose text is textHeight pixels high, on a display of dpi.
[[nodiscard]] int ItemHeightForTextHeight(int textHeight, int dpi = kBaseDpi);

class OwnerDraw {
 public:
  OwnerDraw() = default;
  virtual ~OwnerDraw() = default;

  // Remembers the list box and sets the item height from its font.
  virtual bool Attach(HWND wnd);
  virtual bool SetItemHeight(int height);
  virtual int GetItemHeight() const { return item_height_; }
  virtual int GetItemCount() const { return 1; }
  // Black, as it always was, but where the palette gives the texts their colours.
  virtual COLORREF GetTextColor() const { return palette_.paintsText ? palette_.entry.text : RGB(0, 0, 0); }
  virtual bool DrawItemContent(HDC dc, RECT rect, int index);
  virtual bool MeasureItem(MEASUREITEMSTRUCT& mis);
  virtual int CompareItem(const COMPAREITEMSTRUCT& cis);
  virtual bool DrawAll(HDC dc, RECT rect);
  virtual bool DrawItem(const DRAWITEMSTRUCT& dis);
  virtual double PixelsToMillimetres(int pixels) const;

  [[nodiscard]] HWND Window() const { return wnd_; }
  // The colours every item is drawn in; the system's light colours until the list is given
  // others.
  virtual void SetPalette(const Palette& palette) { palette_ = palette; }
  [[nodiscard]] const Palette& Colours() const { return palette_; }
  // The resolution of the list's display (kBaseDpi until Attach finds the window's).
  void SetDpi(int dpi) { dpi_ = dpi > 0 ? dpi : kBaseDpi; }
  [[nodiscard]] int Dpi() const { return dpi_; }
  // A length in pixels at kBaseDpi, at the list's resolution.
  [[nodiscard]] int Scaled(int pixels) const { return ::MulDiv(pixels, dpi_, kBaseDpi); }

 protected:
  // A bump edge along rect, then rows of item height from its top.
  bool DrawRows(HDC dc, RECT rect, int rows);

  // A solid brush of the colour, kept in its slot while the slot's colour stays the same.
  HBRUSH BrushOf(COLORREF colour, int slot);

  HWND wnd_ = nullptr;
  Palette palette_ = MakePalette(Look::Light);

 private:
  struct ColourBrush {
    COLORREF colour = CLR_INVALID;
    win::Brush brush;
  };
  ColourBrush brushes_[2];  // slot 0 an entry's fill, slot 1 a selected entry's
  int item_height_ = 20;
  int dpi_ = kBaseDpi;
};

// OwnerDrawD_EMF: the owner-draw painter that draws each entry's enhanced-metafile picture.
// The launcher's painter: one entry (path, text, metafile path) per list item.
class OwnerDrawD_EMF : public OwnerDraw {
 public:
  bool Attach(HWND wnd) override;
  bool DrawItemContent(HDC dc, RECT rect, int index) override;
  // Draws every entry into dc at once, each picture included (none is left to be rendered
  // elsewhere).
  bool DrawAll(HDC dc, RECT rect) override;
  bool DrawItem(const DRAWITEMSTRUCT& dis) override;
  // The pictures are played on the palette's grey: those kept are rendered again.
  void SetPalette(const Palette& palette) override {
    OwnerDraw::SetPalette(palette);
    pictures_.SetBackground(palette.pictureBack);
  }

  virtual bool AddEntry(const std::wstring& path, const std::wstring& text, const std::wstring& metafile);
  virtual bool SetEntryPath(int index, const std::wstring& value);
  virtual bool SetEntryText(int index, const std::wstring& value);
  virtual bool SetEntryMetafile(int index, const std::wstring& value);
  virtual bool ClearEntries();
  virtual std::wstring GetEntryPath(int index) const;
  virtual std::wstring GetEntryText(int index) const;
  virtual std::wstring GetEntryMetafile(int index) const;
  virtual int GetEntryCount() const { return static_cast<int>(paths_.size()); }
  // An entry whose picture is being recorded shows no picture until it is back: the file
  // may be missing or about to be replaced.
  void SetEntryWaiting(int index, bool waiting);
  [[nodiscard]] bool IsEntryWaiting(int index) const;

  // The size of an entry's picture cell at the present item height.
  [[nodiscard]] SIZE PictureCellSize() const;
  // Asked for a picture whose file is there but which is not kept in memory for the cell:
  // true when it is being rendered elsewhere (the cell shows no picture until it comes),
  // false to render it here and now. Unset: rendered here.
  using AskBehind = std::function<bool(int index, const std::wstring& metafile, SIZE cell)>;
  void SetAskBehind(AskBehind ask) { ask_behind_ = std::move(ask); }

  // The pictures rendered for this list, kept between paints.
  [[nodiscard]] PictureCache& Pictures() { return pictures_; }
  [[nodiscard]] const PictureCache& Pictures() const { return pictures_; }

 private:
  PictureCache pictures_;
  AskBehind ask_behind_;
  std::vector<std::wstring> paths_;
  std::vector<std::wstring> texts_;
  std::vector<std::wstring> metafiles_;
  std::vector<bool> waiting_;
};
