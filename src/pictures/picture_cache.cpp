/*
 * Keeps rendered metafile pictures in memory so a cell can be repainted with one blit. Pictures of
 * one cell size share a Strip, a tall bitmap held in a memory DC, where each picture owns the row
 * at y = row × cell height. Slots, keyed by size and path, live in an LRU list (most recent first)
 * that a hash map indexes. Each slot remembers the file stamp it was rendered from, and a
 * different stamp makes it render again. TakeRow keeps bytes_held_, the sum of the strips' bitmap
 * sizes, within budget_. RenderCell produces the same pixels away from the cache, and Store copies
 * them into a row.
 */
#include "pictures/picture_cache.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "pictures/memory_dc.h"
#include "util/file_system.h"
#include "win/handles.h"

namespace {

// The first growth of a strip gives at least this many rows; later growths double the capacity,
// both capped at maxRows.
constexpr int kFirstRows = 16;
constexpr LONG kMaxStripHeight = 32767;  // a safe bitmap height everywhere

// Colour depth times planes of the display; 32 when no screen DC can be had, which gives a DIB
// section.
int ScreenBitsPerPixel() {
  win::WindowDc screen(nullptr);
  if (!screen) return 32;
  return ::GetDeviceCaps(screen.get(), BITSPIXEL) * ::GetDeviceCaps(screen.get(), PLANES);
}

// A strip bitmap of w x h: a 32-bit section, or one like the display where the display is not
// 32 bpp, so that the copy into a cell is a plain blit.
HBITMAP MakeStripBitmap(LONG w, LONG h, int bitsPerPixel) {
  if (bitsPerPixel == 32) {
    const BITMAPINFO bi = TopDown32BitInfo(w, h);  // row r starts at y = r x cell height
    void* bits = nullptr;
    return ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  }
  win::WindowDc screen(nullptr);
  return screen ? ::CreateCompatibleBitmap(screen.get(), w, h) : nullptr;
}

}  // namespace

// An empty path or a failed query leaves exists false, so the stamp never equals that of an
// existing file. The size joins both halves: high 1 and low 5 give 4294967301.
FileStamp QueryFileStamp(const std::wstring& path) {
  FileStamp stamp;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (path.empty() || !::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return stamp;
  stamp.exists = true;
  stamp.size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  stamp.lastWrite = FileTimeValue(data.ftLastWriteTime);
  return stamp;
}

// Rows below used that are not in freeRows hold live slots. previous is the DC's original bitmap;
// the destructor selects it back before the members are destroyed, so the strip bitmap is no
// longer selected when it is freed.
struct PictureCache::Strip {
  SIZE cell{};
  int bitsPerPixel = 32;
  size_t rowBytes = 0;
  int maxRows = 0;
  int capacity = 0;  // rows the bitmap holds
  int used = 0;      // rows handed out at least once
  std::vector<int> freeRows;
  int liveSlots = 0;
  unsigned long long lastUse = 0;
  win::MemoryDc dc{::CreateCompatibleDC(nullptr)};
  win::Bitmap bitmap;
  HGDIOBJ previous = nullptr;

  ~Strip() {
    if (previous) ::SelectObject(dc.get(), previous);
  }
  // Counts every row of the bitmap, used or not, since that is what memory holds.
  [[nodiscard]] size_t Bytes() const { return rowBytes * static_cast<size_t>(capacity); }

  // A bitmap of more rows with the rows so far copied over.
  bool Grow(int rows) {
    if (!dc) return false;
    win::Bitmap bigger(MakeStripBitmap(cell.cx, cell.cy * rows, bitsPerPixel));
    if (!bigger) return false;
    // Only rows handed out so far are copied; rows at or above used never held a picture.
    if (bitmap && used > 0) {
      win::MemoryDc copy(::CreateCompatibleDC(dc.get()));
      if (!copy) return false;
      win::SelectedObject into(copy.get(), bigger.get());
      ::BitBlt(copy.get(), 0, 0, cell.cx, cell.cy * used, dc.get(), 0, 0, SRCCOPY);
    }
    HGDIOBJ old = ::SelectObject(dc.get(), bigger.get());
    // Only the first displacement is kept, so the destructor restores the DC's own bitmap. The
    // older strip bitmap, now deselected, is freed by the move below.
    if (!previous) previous = old;
    bitmap = std::move(bigger);
    capacity = rows;
    return true;
  }
};

PictureCache::PictureCache(size_t budgetBytes, Renderer renderer)
    : budget_(budgetBytes), renderer_(std::move(renderer)) {}

PictureCache::~PictureCache() { Clear(); }

void PictureCache::Clear() {
  slots_.clear();
  lru_.clear();
  strips_.clear();
  bytes_held_ = 0;
}

// Example: a 64 x 64 cell at 32 bpp has rowBytes 16384; a 4 MiB budget allows 256 rows and the
// height limit 511, so maxRows is 256. A cell whose one row exceeds the budget gets null, and the
// caller draws straight into the target.
PictureCache::Strip* PictureCache::StripFor(SIZE cell) {
  auto key = std::make_pair(cell.cx, cell.cy);
  auto found = strips_.find(key);
  if (found != strips_.end()) return found->second.get();
  auto strip = std::make_unique<Strip>();
  strip->cell = cell;
  strip->bitsPerPixel = ScreenBitsPerPixel();
  // 16 bpp gives 2 bytes and 24 bpp gives 3; the max keeps depths below 8 at one byte.
  const int bytesPerPixel = strip->bitsPerPixel == 32 ? 4 : std::max(1, (strip->bitsPerPixel + 7) / 8);
  strip->rowBytes = static_cast<size_t>(cell.cx) * static_cast<size_t>(cell.cy) * static_cast<size_t>(bytesPerPixel);
  const size_t byBudget = strip->rowBytes ? budget_ / strip->rowBytes : 0;
  strip->maxRows = static_cast<int>(std::min<size_t>(byBudget, static_cast<size_t>(kMaxStripHeight / cell.cy)));
  if (strip->maxRows < 1 || !strip->dc) return nullptr;
  Strip* raw = strip.get();
  strips_.emplace(key, std::move(strip));
  return raw;
}

// The row returns to the free list, but the strip keeps its bitmap, so bytes_held_ is unchanged.
void PictureCache::Evict(Lru::iterator slot) {
  slot->strip->freeRows.push_back(slot->row);
  --slot->strip->liveSlots;
  slots_.erase(slot->key);
  lru_.erase(slot);
}

void PictureCache::DropStrip(Strip* strip) {
  // next is taken before Evict erases the element that it points to.
  for (auto it = lru_.begin(); it != lru_.end();) {
    auto next = std::next(it);
    if (it->strip == strip) Evict(it);
    it = next;
  }
  bytes_held_ -= strip->Bytes();
  strips_.erase(std::make_pair(strip->cell.cx, strip->cell.cy));
}

// Order of choice: a freed row, then a row never handed out, then growing within the budget, then
// taking the row of this size's least recently used picture.
bool PictureCache::TakeRow(Strip& strip, int& row) {
  if (!strip.freeRows.empty()) {
    row = strip.freeRows.back();
    strip.freeRows.pop_back();
    return true;
  }
  if (strip.used < strip.capacity) {
    row = strip.used++;
    return true;
  }
  const int rows = std::min(std::max(strip.capacity * 2, kFirstRows), strip.maxRows);
  if (rows > strip.capacity) {
    const size_t more = strip.rowBytes * static_cast<size_t>(rows - strip.capacity);
    // Strips of other cell sizes used longest ago make room first.
    while (bytes_held_ + more > budget_) {
      Strip* oldest = nullptr;
      for (auto& [size, other] : strips_)
        if (other.get() != &strip && (!oldest || other->lastUse < oldest->lastUse)) oldest = other.get();
      // No other strip is left to drop. The budget test below then fails and the row is taken by
      // eviction.
      if (!oldest) break;
      DropStrip(oldest);
    }
    const size_t before = strip.Bytes();
    if (bytes_held_ + more <= budget_ && strip.Grow(rows)) {
      bytes_held_ += strip.Bytes() - before;
      row = strip.used++;
      return true;
    }
  }
  // Full: the least recently used picture of this size gives its row.
  for (auto it = lru_.rbegin(); it != lru_.rend(); ++it) {
    if (it->strip != &strip) continue;
    // prev(base) is the list element of the reverse iterator. When the strip has no live slot, no
    // row can be had and the picture is drawn without being kept.
    Evict(std::prev(it.base()));
    row = strip.freeRows.back();
    strip.freeRows.pop_back();
    return true;
  }
  return false;
}

bool PictureCache::RenderRow(HDC dc, const std::wstring& metafile, const RECT& place) {
  ++renders_;
  const MetafileRender outcome =
      renderer_ ? renderer_(dc, metafile, place) : RenderMetafile(dc, metafile, place, back_, unplayable_.get());
  // A picture marked unplayable still leaves a defined row, so it is kept like a drawn one.
  if (outcome == MetafileRender::Drawn || outcome == MetafileRender::Unplayable) return true;
  // The row may still hold the picture of an evicted slot: the cell shows the background.
  win::Brush grey(::CreateSolidBrush(back_));
  ::FillRect(dc, &place, grey.get());
  return false;
}

void PictureCache::SetBackground(COLORREF back) {
  if (back == back_) return;
  back_ = back;
  // Every row was played on the old colour, so nothing kept can be reused.
  Clear();
}

void PictureCache::Forget(const std::wstring& metafile) {
  for (const auto& [size, strip] : strips_) {
    // The key is built as SlotKey builds it, once per strip size present. A default stamp never
    // equals that of an existing file, so the next Draw renders again.
    auto found = slots_.find(std::to_wstring(size.first) + L'x' + std::to_wstring(size.second) + L'|' + metafile);
    if (found != slots_.end()) found->second->stamp = FileStamp{};
  }
}

// The row is taken before the new slot enters the list, so eviction in TakeRow can never pick the
// slot being made.
PictureCache::Lru::iterator PictureCache::SlotFor(std::wstring key, SIZE cell, bool& made) {
  made = false;
  auto found = slots_.find(key);
  if (found != slots_.end()) {
    lru_.splice(lru_.begin(), lru_, found->second);
    return lru_.begin();
  }
  Strip* strip = StripFor(cell);
  int row = 0;
  if (!strip || !TakeRow(*strip, row)) return lru_.end();
  lru_.push_front(Slot{key, strip, row, FileStamp{}});
  slots_[std::move(key)] = lru_.begin();
  ++strip->liveSlots;
  made = true;
  return lru_.begin();
}

namespace {

std::wstring SlotKey(LONG w, LONG h, const std::wstring& metafile) {
  return std::to_wstring(w) + L'x' + std::to_wstring(h) + L'|' + metafile;
}

}  // namespace

bool PictureCache::Draw(HDC target, const std::wstring& metafile, const FileStamp& stamp, const RECT& cell) {
  const LONG w = cell.right - cell.left, h = cell.bottom - cell.top;
  // An empty cell or a size with no row to spare is played straight into the target, and nothing
  // is kept.
  if (w <= 0 || h <= 0) return RenderMetafile(target, metafile, cell, back_, unplayable_.get()) != MetafileRender::Failed;
  bool made = false;
  auto slot = SlotFor(SlotKey(w, h, metafile), {w, h}, made);
  if (slot == lru_.end()) return RenderMetafile(target, metafile, cell, back_, unplayable_.get()) != MetafileRender::Failed;
  Strip* strip = slot->strip;
  const int row = slot->row;
  bool keep = true;
  // Rendering happens only for a new slot or a changed file; otherwise the kept row is copied as
  // it is.
  if (made || !(slot->stamp == stamp)) {
    keep = RenderRow(strip->dc.get(), metafile, RECT{0, row * h, w, row * h + h});
    slot->stamp = stamp;
  }
  strip->lastUse = ++clock_;
  const bool copied = ::BitBlt(target, cell.left, cell.top, w, h, strip->dc.get(), 0, row * h, SRCCOPY) != FALSE;
  // A failed render is still blitted, showing the background fill, but the slot is dropped so the
  // next paint retries.
  if (!keep) Evict(slot);
  return copied;
}

bool PictureCache::DrawKept(HDC target, const std::wstring& metafile, const FileStamp& stamp, const RECT& cell) {
  const LONG w = cell.right - cell.left, h = cell.bottom - cell.top;
  // Never renders or makes a slot. A miss leaves the caller to decide how to draw.
  if (w <= 0 || h <= 0 || slots_.empty()) return false;
  auto found = slots_.find(SlotKey(w, h, metafile));
  if (found == slots_.end() || !(found->second->stamp == stamp)) return false;
  lru_.splice(lru_.begin(), lru_, found->second);
  Strip* strip = lru_.front().strip;
  strip->lastUse = ++clock_;
  return ::BitBlt(target, cell.left, cell.top, w, h, strip->dc.get(), 0, lru_.front().row * h, SRCCOPY) != FALSE;
}

bool PictureCache::Store(const std::wstring& metafile, const RenderedCell& rendered) {
  const LONG w = rendered.cell.cx, h = rendered.cell.cy;
  // The pixel count must be exactly w × h, and the colour must match the cache's, so a picture
  // played before a background change is refused.
  if (w <= 0 || h <= 0 || rendered.pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h) ||
      rendered.back != back_)
    return false;
  bool made = false;
  auto slot = SlotFor(SlotKey(w, h, metafile), {w, h}, made);
  if (slot == lru_.end()) return false;
  const BITMAPINFO bi = TopDown32BitInfo(w, h);
  ++renders_;
  // StretchDIBits returns the number of scan lines copied; anything other than h leaves the row
  // unreliable, so the slot goes.
  if (::StretchDIBits(slot->strip->dc.get(), 0, slot->row * h, w, h, 0, 0, w, h, rendered.pixels.data(), &bi,
                      DIB_RGB_COLORS, SRCCOPY) != h) {
    Evict(slot);
    return false;
  }
  slot->stamp = rendered.stamp;
  slot->strip->lastUse = ++clock_;
  return true;
}

bool PictureCache::Holds(const std::wstring& metafile, SIZE cell) const {
  return !slots_.empty() && slots_.count(SlotKey(cell.cx, cell.cy, metafile)) != 0;
}

int PictureCache::RowsFor(SIZE cell) const {
  if (cell.cx <= 0 || cell.cy <= 0) return 0;
  auto strip = strips_.find(std::make_pair(cell.cx, cell.cy));
  if (strip != strips_.end()) return strip->second->maxRows;
  // With no strip yet, it assumes 4 bytes per pixel, as StripFor uses on a 32-bit display.
  const size_t rowBytes = static_cast<size_t>(cell.cx) * static_cast<size_t>(cell.cy) * 4;
  return static_cast<int>(std::min<size_t>(budget_ / rowBytes, static_cast<size_t>(kMaxStripHeight / cell.cy)));
}

RenderedCell RenderCell(const std::wstring& metafile, SIZE cell, COLORREF back, UnplayableFiles* unplayable) {
  RenderedCell rendered;
  rendered.cell = cell;
  rendered.back = back;
  if (cell.cx <= 0 || cell.cy <= 0) return rendered;
  rendered.stamp = QueryFileStamp(metafile);
  // A missing file returns no pixels with exists false, which callers tell apart from a file that
  // exists but could not be drawn.
  if (!rendered.stamp.exists) return rendered;
  // Drawn as the strip of a 32-bit display is drawn into, so that the cell shows the same pixels.
  HBITMAP section = MakeStripBitmap(cell.cx, cell.cy, 32);
  win::Bitmap bitmap(section);
  win::MemoryDc dc(::CreateCompatibleDC(nullptr));
  if (!bitmap || !dc) return rendered;
  MetafileRender outcome = MetafileRender::Failed;
  {
    win::SelectedObject into(dc.get(), bitmap.get());
    outcome = RenderMetafile(dc.get(), metafile, RECT{0, 0, cell.cx, cell.cy}, back, unplayable);
  }
  // The selection ends with the scope above, before the bits are read.
  if (outcome != MetafileRender::Drawn && outcome != MetafileRender::Unplayable) return rendered;
  DIBSECTION info{};
  // GetObjectW fills a whole DIBSECTION only for a DIB section; GdiFlush then makes sure the
  // pending drawing has reached those bits.
  if (::GetObjectW(bitmap.get(), sizeof info, &info) != sizeof info || !info.dsBm.bmBits) return rendered;
  ::GdiFlush();
  const auto* bits = static_cast<const DWORD*>(info.dsBm.bmBits);
  rendered.pixels.assign(bits, bits + static_cast<size_t>(cell.cx) * static_cast<size_t>(cell.cy));
  return rendered;
}
