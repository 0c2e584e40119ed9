// Off-screen bitmaps, and metafile pictures drawn through them.
#pragma once

#include <windows.h>

#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

#include "win/handles.h"

// Memory_DC: an off-screen bitmap to draw into and then copy to the screen.
// A DIB section with its own memory device context.
class Memory_DC {
 public:
  Memory_DC() = default;
  virtual ~Memory_DC();
  Memory_DC(const Memory_DC&) = delete;
  Memory_DC& operator=(const Memory_DC&) = delete;

  // A bitmap of the size (each side at least 1) and bit count, cleared to zero.
  virtual bool Create(SIZE size, WORD bitCount);
  virtual bool Release();
  virtual HDC GetDC() const { return dc_.get(); }
  virtual bool Fill(BYTE value);
  // Draws the bitmap into rect, keeping its proportions, centred; 32-bit bitmaps through
  // their own alpha, others with halftone stretching and the raster operation.
  virtual bool Draw(HDC target, const RECT& rect, DWORD rop);

  [[nodiscard]] const BITMAPINFOHEADER* Header() const { return header_; }
  [[nodiscard]] void* Bits() const { return bits_; }

 private:
  // Declared in the order they are made: they go in reverse, the bitmap leaving the context
  // before either is deleted.
  win::MemoryDc dc_;
  win::Bitmap bitmap_;
  win::GlobalMemory header_block_;  // 1064 fixed bytes: header and room for a colour table
  std::optional<win::SelectedObject> selected_;
  BITMAPINFOHEADER* header_ = nullptr;  // the header block's address
  void* bits_ = nullptr;
};

// The play rectangle of a picture with the given bounds in a w x h bitmap: the picture's
// proportions, centred. Bounds of zero width or height fill the bitmap.
[[nodiscard]] RECT FitPlayRect(int w, int h, double boundsWidth, double boundsHeight);
// The size of the off-screen bitmap for a cell: four times the cell when both sides are small.
[[nodiscard]] SIZE RenderSizeForCell(const RECT& cell);
// The header of a w x h 32-bit bitmap whose first row is its top.
[[nodiscard]] BITMAPINFO TopDown32BitInfo(LONG w, LONG h);

// The light grey a picture is played on, and what a cell shows without one.
constexpr COLORREF kPictureBackground = RGB(224, 224, 224);

// The largest metafile file that is played: icon pictures are a few kilobytes.
constexpr unsigned long long kMaxPlayableMetafileBytes = 4ull << 20;
// Whether the bytes form an enhanced metafile of at most that size whose records all fit: a
// header, a chain of records inside the stated length, as many as the header says, the last
// one the end record.
[[nodiscard]] bool IsPlayableMetafile(const void* data, size_t size);

// Metafile files that were there but could not be played when drawn (empty, cut short,
// damaged): the next fill records their pictures again. A recording forgets its file.
// Pictures are drawn on the user-interface thread and recorded on the picture threads: the
// set has a lock of its own.
class UnplayableFiles {
 public:
  [[nodiscard]] bool Contains(const std::wstring& metafilePath) const;
  void Mark(const std::wstring& metafilePath);
  void Forget(const std::wstring& metafilePath);

 private:
  mutable std::mutex lock_;
  std::unordered_set<std::wstring> paths_;
};

// What a render into a cell came to: the picture; the grey background of a file that cannot
// be played as it is (damaged or too large: the same until the file changes); the grey of a
// file that could not be opened or read just now (another try may succeed); nothing drawn.
enum class MetafileRender { Drawn, Unplayable, NotOpened, Failed };
// back is the colour the picture is played on (the light grey unless the list's palette
// has another). A damaged file is marked in unplayable (when given).
[[nodiscard]] MetafileRender RenderMetafile(HDC target, const std::wstring& metafilePath, const RECT& rect,
                                            COLORREF back = kPictureBackground, UnplayableFiles* unplayable = nullptr);

// Plays an enhanced-metafile file into the target rectangle through an off-screen bitmap
// on a light grey background (the grey alone when the file cannot be read, is larger than
// kMaxPlayableMetafileBytes or is not a playable metafile).
bool DrawMetafile(HDC target, const std::wstring& metafilePath, const RECT& rect);
