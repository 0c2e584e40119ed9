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

#include "listbox/memory_dc.h"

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
  // The metafile was recorded anew: its slots are rendered again at their next paint, even
  // when the new file has the size and last write of the old one.
  void Forget(const std::wstring& metafile);
  // Forgets every slot and frees the strips.
  void Clear();

  [[nodiscard]] size_t BytesHeld() const { return bytes_held_; }
  [[nodiscard]] size_t Budget() const { return budget_; }
  [[nodiscard]] size_t SlotCount() const { return slots_.size(); }
  // How often DrawMetafile ran: once per slot unless files change or slots were evicted.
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

  // Renders into the strip row; false when the row does not show the file and must not be kept.
  bool RenderRow(HDC dc, const std::wstring& metafile, const RECT& place);

  size_t budget_;
  Renderer renderer_;
  size_t bytes_held_ = 0;
  size_t renders_ = 0;
  Lru lru_;
  std::unordered_map<std::wstring, Lru::iterator> slots_;
  std::map<std::pair<LONG, LONG>, std::unique_ptr<Strip>> strips_;
  unsigned long long clock_ = 0;  // orders the strips' last use
};
