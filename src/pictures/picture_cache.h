// Rendered pictures kept in memory for painting: a list repaints its cells by copying what
// was rendered before instead of replaying every metafile file on every paint.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pictures/memory_dc.h"

// What one status query tells of a file: whether it is there, its size and its last write.
struct FileStamp {
  bool exists = false;
  ULONGLONG size = 0;
  ULONGLONG lastWrite = 0;  // FILETIME as one number
  bool operator==(const FileStamp& other) const {
    return exists == other.exists && size == other.size && lastWrite == other.lastWrite;
  }
};
// One GetFileAttributesExW of the path.
[[nodiscard]] FileStamp QueryFileStamp(const std::wstring& path);

// A picture rendered away from the list, to be kept by the list's cache: the pixels of one
// cell, top-down rows of 32-bit BGRX, and the file as it was when rendered.
struct RenderedCell {
  SIZE cell{};
  COLORREF back = kPictureBackground;  // the colour it was played on
  FileStamp stamp;
  std::vector<DWORD> pixels;  // empty when the file could not be opened or drawn just now
};
// Renders the metafile into a cell of the size, as the cache renders it into its strip; safe
// on any thread (it touches no window and keeps no GDI object). A damaged file is marked in
// unplayable (when given).
[[nodiscard]] RenderedCell RenderCell(const std::wstring& metafile, SIZE cell, COLORREF back = kPictureBackground,
                                      UnplayableFiles* unplayable = nullptr);

// One slot per (metafile path, cell size). A slot is rendered once with DrawMetafile into a
// strip shared by all slots of its cell size and copied into the cell with one blit while
// the file keeps the size and last write it had when rendered; a changed file is rendered
// again. The least recently used slots give way so that the strips never hold more than the
// budget.
class PictureCache {
 public:
  static constexpr size_t kDefaultBudget = size_t{4} << 20;
  // Renders a metafile file into a cell; RenderMetafile unless a test puts another in.
  using Renderer = std::function<MetafileRender(HDC target, const std::wstring& metafile, const RECT& cell)>;

  explicit PictureCache(size_t budgetBytes = kDefaultBudget, Renderer renderer = {});
  ~PictureCache();
  PictureCache(const PictureCache&) = delete;
  PictureCache& operator=(const PictureCache&) = delete;

  // Draws the picture of the metafile, whose file answered stamp, into cell. A render that
  // failed, or a file that could not be opened just now, leaves the grey cell and keeps no
  // slot: the next paint tries again.
  bool Draw(HDC target, const std::wstring& metafile, const FileStamp& stamp, const RECT& cell);
  // Copies the picture into cell only when it is kept and still shows the file as stamp says;
  // renders nothing.
  bool DrawKept(HDC target, const std::wstring& metafile, const FileStamp& stamp, const RECT& cell);
  // Keeps a picture rendered elsewhere, in place of what was kept for its file and cell size;
  // not one played on another colour than the cache's.
  bool Store(const std::wstring& metafile, const RenderedCell& rendered);
  // The colour pictures are played on. A new one forgets every picture and frees the strips:
  // they are rendered again on it as they are painted.
  void SetBackground(COLORREF back);
  // Where the files found damaged while painting are marked (none: nowhere).
  void SetUnplayable(std::shared_ptr<UnplayableFiles> unplayable) { unplayable_ = std::move(unplayable); }
  [[nodiscard]] COLORREF Background() const { return back_; }
  // Whether a picture of the file is kept for the cell size, whatever the file is now.
  [[nodiscard]] bool Holds(const std::wstring& metafile, SIZE cell) const;
  // How many pictures of the cell size the budget holds at most.
  [[nodiscard]] int RowsFor(SIZE cell) const;
  // The metafile was recorded anew: its slots are rendered again at their next paint, even
  // when the new file has the size and last write of the old one.
  void Forget(const std::wstring& metafile);
  // Forgets every slot and frees the strips.
  void Clear();

  [[nodiscard]] size_t BytesHeld() const { return bytes_held_; }
  [[nodiscard]] size_t Budget() const { return budget_; }
  [[nodiscard]] size_t SlotCount() const { return slots_.size(); }
  // How often a picture was rendered for a slot, here or elsewhere and stored: once per slot
  // unless files change or slots were evicted.
  [[nodiscard]] size_t RenderCount() const { return renders_; }

 private:
  struct Strip;
  struct Slot {
    std::wstring key;
    Strip* strip = nullptr;
    int row = 0;
    FileStamp stamp;
  };
  using Lru = std::list<Slot>;  // most recently used first

  Strip* StripFor(SIZE cell);
  // A free row of the strip, growing it or evicting its least recently used slot.
  bool TakeRow(Strip& strip, int& row);
  void DropStrip(Strip* strip);
  void Evict(Lru::iterator slot);

  // The slot of the key, made (and its row taken) when missing; null when no row can be had.
  Lru::iterator SlotFor(std::wstring key, SIZE cell, bool& made);
  // Renders into the strip row; false when the row does not show the file and must not be kept.
  bool RenderRow(HDC dc, const std::wstring& metafile, const RECT& place);

  size_t budget_;
  Renderer renderer_;
  std::shared_ptr<UnplayableFiles> unplayable_;
  COLORREF back_ = kPictureBackground;
  size_t bytes_held_ = 0;
  size_t renders_ = 0;
  Lru lru_;
  std::unordered_map<std::wstring, Lru::iterator> slots_;
  std::map<std::pair<LONG, LONG>, std::unique_ptr<Strip>> strips_;
  unsigned long long clock_ = 0;  // orders the strips' last use
};
