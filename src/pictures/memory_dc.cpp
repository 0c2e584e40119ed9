#include "pictures/memory_dc.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "win/handles.h"

namespace {
constexpr size_t kHeaderBytes = 1064;  // BITMAPINFOHEADER and 256 colour entries
constexpr int kSmallCell = 128;
}  // namespace

Memory_DC::~Memory_DC() { Release(); }

bool Memory_DC::Create(SIZE size, WORD bitCount) {
  Release();
  LONG w = size.cx > 0 ? size.cx : 1;
  LONG h = size.cy > 0 ? size.cy : 1;
  win::MemoryDc dc(::CreateCompatibleDC(nullptr));
  win::GlobalMemory block(::GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, kHeaderBytes));
  if (!dc || !block) return false;
  auto* header = static_cast<BITMAPINFOHEADER*>(block.get());  // a fixed block's handle is its address
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = w;
  header->biHeight = h;
  header->biPlanes = 1;
  header->biBitCount = bitCount;
  header->biCompression = BI_RGB;
  header->biSizeImage = static_cast<DWORD>((bitCount * w + 31) / 32 * 4 * h);
  void* bits = nullptr;
  win::Bitmap bitmap(::CreateDIBSection(dc.get(), reinterpret_cast<BITMAPINFO*>(header), DIB_RGB_COLORS, &bits,
                                        nullptr, 0));
  if (!bitmap || !bits) return false;
  std::memset(bits, 0, header->biSizeImage);
  dc_ = std::move(dc);
  bitmap_ = std::move(bitmap);
  header_block_ = std::move(block);
  header_ = header;
  bits_ = bits;
  selected_.emplace(dc_.get(), bitmap_.get());
  return true;
}

bool Memory_DC::Release() {
  if (!bitmap_) return false;
  selected_.reset();
  bitmap_.reset();
  header_block_.reset();
  dc_.reset();
  header_ = nullptr;
  bits_ = nullptr;
  return true;
}

bool Memory_DC::Fill(BYTE value) {
  if (!bitmap_) return false;
  ::GdiFlush();  // drawing still queued must land before the bits are touched
  std::memset(bits_, value, header_->biSizeImage);
  return true;
}

bool Memory_DC::Draw(HDC target, const RECT& rect, DWORD rop) {
  if (!bitmap_) return false;
  const LONG bw = header_->biWidth, bh = header_->biHeight;
  const LONG W = (rect.right ? rect.right : bw) - rect.left;
  const LONG H = (rect.bottom ? rect.bottom : bh) - rect.top;
  double scale = static_cast<double>(H) * bw < static_cast<double>(W) * bh ? static_cast<double>(H) / bh
                                                                            : static_cast<double>(W) / bw;
  const int dw = static_cast<int>(bw * scale), dh = static_cast<int>(bh * scale);
  const int x = rect.left + (W / 2 - dw / 2), y = rect.top + (H / 2 - dh / 2);
  ::GdiFlush();
  if (header_->biBitCount == 32) {
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    if (!::AlphaBlend(target, x, y, dw, dh, dc_.get(), 0, 0, bw, bh, blend))
      std::fprintf(stderr, "Memory_DC::Draw AlphaBlend    failed 0x%08lx\n", ::GetLastError());
  } else {
    ::SetStretchBltMode(target, COLORONCOLOR);
    ::SetStretchBltMode(target, HALFTONE);
    int r = ::StretchDIBits(target, x, y, dw, dh, 0, 0, bw, bh, bits_, reinterpret_cast<BITMAPINFO*>(header_),
                            DIB_RGB_COLORS, rop);
    if (r == 0 || r == static_cast<int>(GDI_ERROR))
      std::fprintf(stderr, "Memory_DC::Draw StretchDIBits failed 0x%08lx\n", ::GetLastError());
  }
  return true;
}

RECT FitPlayRect(int w, int h, double e, double f) {
  RECT play{0, 0, w, h};
  if (static_cast<long long>(e) == 0 || static_cast<long long>(f) == 0) return play;
  // Inverted bounds in a damaged file would give an inverted or overflowing rectangle.
  if (!(e > 0) || !(f > 0)) return play;
  double c, d;
  if (static_cast<double>(w) / e > static_cast<double>(h) / f) {
    c = h * e / f;
    d = h;
  } else {
    c = w;
    d = w * f / e;
  }
  // Keep the arithmetic in range for extreme proportions.
  constexpr double kLimit = 1e7;
  c = c > kLimit ? kLimit : c;
  d = d > kLimit ? kLimit : d;
  play.left = w / 2 - static_cast<LONG>(c * 0.5);
  play.top = h / 2 - static_cast<LONG>(d * 0.5);
  play.right = w / 2 - static_cast<LONG>(c * -0.5);
  play.bottom = h / 2 - static_cast<LONG>(d * -0.5);
  return play;
}

SIZE RenderSizeForCell(const RECT& cell) {
  LONG w = cell.right - cell.left, h = cell.bottom - cell.top;
  if (w < kSmallCell && h < kSmallCell) return {w * 4, h * 4};
  return {w, h};
}

bool IsPlayableMetafile(const void* data, size_t size) {
  constexpr size_t kBaseHeader = 88;  // the header record without its later additions
  const auto* bytes = static_cast<const BYTE*>(data);
  if (!bytes || size < kBaseHeader || size > kMaxPlayableMetafileBytes) return false;
  ENHMETAHEADER header{};
  std::memcpy(&header, bytes, std::min(size, sizeof header));
  if (header.iType != EMR_HEADER || header.dSignature != ENHMETA_SIGNATURE) return false;
  const size_t length = header.nBytes;
  if (header.nSize < kBaseHeader || header.nSize % 4 || header.nSize > length || length > size) return false;
  if (header.nDescription &&
      (header.offDescription < kBaseHeader ||
       static_cast<unsigned long long>(header.offDescription) + 2ull * header.nDescription > length))
    return false;
  if (header.nSize >= offsetof(ENHMETAHEADER, bOpenGL) && header.cbPixelFormat &&
      static_cast<unsigned long long>(header.offPixelFormat) + header.cbPixelFormat > length)
    return false;
  // Every record at least its own type and size, aligned, inside the length; no more of them
  // than the header counts, so the walk ends however the file lies.
  if (header.nRecords < 2 || header.nRecords > length / 8) return false;
  size_t offset = 0;
  DWORD count = 0;
  while (offset < length) {
    if (length - offset < 8 || count == header.nRecords) return false;
    EMR record{};
    std::memcpy(&record, bytes + offset, sizeof record);
    if (record.nSize < 8 || record.nSize % 4 || record.nSize > length - offset) return false;
    offset += record.nSize;
    ++count;
    if (record.iType == EMR_EOF) break;
  }
  return offset == length && count == header.nRecords;
}

namespace {

// The picture of a metafile file, or none when the file cannot be opened now, is too large
// or is not playable. A damaged file is remembered, so that the next fill records it again;
// one that is only too large would come out the same again and is not.
win::EnhMetaFile OpenPlayableMetafile(const std::wstring& path, MetafileRender& outcome, UnplayableFiles* unplayable) {
  win::FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    outcome = MetafileRender::NotOpened;
    return {};
  }
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size)) {
    outcome = MetafileRender::NotOpened;
    return {};
  }
  if (static_cast<unsigned long long>(size.QuadPart) > kMaxPlayableMetafileBytes) {
    outcome = MetafileRender::Unplayable;
    return {};
  }
  bool playable = size.QuadPart > 0;
  std::vector<BYTE> bytes;
  if (playable) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
      outcome = MetafileRender::NotOpened;
      return {};
    }
    playable = read == bytes.size() && IsPlayableMetafile(bytes.data(), bytes.size());
  }
  if (!playable) {
    if (unplayable) unplayable->Mark(path);
    outcome = MetafileRender::Unplayable;
    return {};
  }
  outcome = MetafileRender::Drawn;
  return win::EnhMetaFile(::SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()));
}

}  // namespace

bool UnplayableFiles::Contains(const std::wstring& metafilePath) const {
  std::lock_guard<std::mutex> hold(lock_);
  return !paths_.empty() && paths_.count(metafilePath) != 0;
}

void UnplayableFiles::Mark(const std::wstring& metafilePath) {
  std::lock_guard<std::mutex> hold(lock_);
  paths_.insert(metafilePath);
}

void UnplayableFiles::Forget(const std::wstring& metafilePath) {
  std::lock_guard<std::mutex> hold(lock_);
  paths_.erase(metafilePath);
}

BITMAPINFO TopDown32BitInfo(LONG w, LONG h) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  return bi;
}

bool DrawMetafile(HDC target, const std::wstring& metafilePath, const RECT& rect) {
  return RenderMetafile(target, metafilePath, rect) != MetafileRender::Failed;
}

MetafileRender RenderMetafile(HDC target, const std::wstring& metafilePath, const RECT& rect, COLORREF back,
                              UnplayableFiles* unplayable) {
  if (::IsRectEmpty(&rect)) return MetafileRender::Failed;
  SIZE size = RenderSizeForCell(rect);
  Memory_DC memory;
  if (!memory.Create(size, 24)) return MetafileRender::Failed;
  if (GetRValue(back) == GetGValue(back) && GetGValue(back) == GetBValue(back)) {
    memory.Fill(GetRValue(back));  // a grey is the same byte in all three
  } else {
    win::Brush brush(::CreateSolidBrush(back));
    RECT all{0, 0, size.cx, size.cy};
    ::FillRect(memory.GetDC(), &all, brush.get());
  }
  RECT play{0, 0, size.cx, size.cy};
  // One handle serves the header and the playing: opening a file is the costly part. The file
  // is read and checked first, so that a huge or damaged one is never handed to the player.
  MetafileRender outcome = MetafileRender::Failed;
  win::EnhMetaFile picture = OpenPlayableMetafile(metafilePath, outcome, unplayable);
  double e = size.cx, f = size.cy;
  ENHMETAHEADER header{};
  header.nSize = sizeof header;
  if (picture && ::GetEnhMetaFileHeader(picture.get(), sizeof header, &header)) {
    e = static_cast<double>(header.rclBounds.right) - header.rclBounds.left;
    f = static_cast<double>(header.rclBounds.bottom) - header.rclBounds.top;
  }
  play = FitPlayRect(size.cx, size.cy, e, f);
  if (picture && memory.GetDC()) ::PlayEnhMetaFile(memory.GetDC(), picture.get(), &play);
  // Draw reads a right or bottom edge of 0 as "the bitmap's own size". A cell that really
  // ends there is drawn one pixel further on through an origin moved by as much, so it lands
  // where it belongs.
  RECT at = rect;
  const int dx = at.right == 0 ? 1 : 0, dy = at.bottom == 0 ? 1 : 0;
  POINT origin{};
  if (dx || dy) {
    ::OffsetRect(&at, dx, dy);
    ::OffsetWindowOrgEx(target, dx, dy, &origin);
  }
  bool drawn = memory.Draw(target, at, SRCCOPY);
  if (dx || dy) ::SetWindowOrgEx(target, origin.x, origin.y, nullptr);
  memory.Release();
  return drawn ? outcome : MetafileRender::Failed;
}
