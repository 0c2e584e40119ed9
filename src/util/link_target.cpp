/*
 * Finds a shortcut's target by walking the shell link's binary layout directly. LinkTargetPath
 * reads the file's first bytes. LinkTargetPathOf then moves one running offset past the header, ID
 * list, link info block, counted strings and extra blocks in that order, collecting a local,
 * relative and environment-block path. Bytes bounds every read: data past the end reads as zero or
 * empty text.
 */
#include "util/link_target.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <iterator>

#include "win/handles.h"

namespace {

// The shell link binary format: a 76-byte header, then the parts its flags announce.
constexpr uint32_t kHeaderSize = 0x4C;
constexpr uint32_t kHasIdList = 0x1, kHasLinkInfo = 0x2, kHasName = 0x4, kHasRelativePath = 0x8,
                   kHasWorkingDir = 0x10, kHasArguments = 0x20, kHasIconLocation = 0x40, kIsUnicode = 0x80,
                   kHasExpString = 0x200;
constexpr uint32_t kEnvironmentBlock = 0xA0000001;
constexpr uint32_t kVolumeAndLocalPath = 0x1;

class Bytes {
 public:
  explicit Bytes(const std::string& b) : b_(b) {}
  // Written as n <= size - at so that a large at plus n cannot overflow.
  [[nodiscard]] bool Has(size_t at, size_t n) const { return at <= b_.size() && n <= b_.size() - at; }
  [[nodiscard]] uint32_t U32(size_t at) const {
    if (!Has(at, 4)) return 0;
    uint32_t v;
    std::memcpy(&v, b_.data() + at, 4);
    return v;
  }
  [[nodiscard]] uint16_t U16(size_t at) const {
    if (!Has(at, 2)) return 0;
    uint16_t v;
    std::memcpy(&v, b_.data() + at, 2);
    return v;
  }
  // A zero-terminated text from at, no further than end.
  [[nodiscard]] std::wstring Ansi(size_t at, size_t end) const {
    if (end > b_.size() || at >= end) return {};
    const char* s = b_.data() + at;
    const size_t n = strnlen(s, end - at);
    if (n == 0) return {};
    // The length is asked for first, and the text is then converted at exactly that length with
    // the system's ANSI code page.
    const int wide = ::MultiByteToWideChar(CP_ACP, 0, s, static_cast<int>(n), nullptr, 0);
    std::wstring text(static_cast<size_t>(wide > 0 ? wide : 0), L'\0');
    if (wide > 0) ::MultiByteToWideChar(CP_ACP, 0, s, static_cast<int>(n), text.data(), wide);
    return text;
  }
  [[nodiscard]] std::wstring Wide(size_t at, size_t end, size_t most = SIZE_MAX) const {
    std::wstring text;
    for (size_t i = at; i + 1 < end && i + 1 < b_.size() && text.size() < most; i += 2) {
      const wchar_t c = static_cast<wchar_t>(U16(i));
      if (!c) break;
      text.push_back(c);
    }
    return text;
  }
  [[nodiscard]] size_t Size() const { return b_.size(); }

 private:
  const std::string& b_;
};

}  // namespace

std::wstring LinkTargetPathOf(const std::string& bytes) {
  const Bytes b(bytes);
  if (b.U32(0) != kHeaderSize || !b.Has(0, kHeaderSize)) return {};
  const uint32_t flags = b.U32(0x14);
  size_t at = kHeaderSize;
  // The ID list is skipped: a 16-bit size, then that many bytes.
  if (flags & kHasIdList) at += 2 + b.U16(at);
  std::wstring local;
  if (flags & kHasLinkInfo) {
    const uint32_t size = b.U32(at), headerSize = b.U32(at + 4), infoFlags = b.U32(at + 8);
    // A link info block shorter than 0x1C bytes, or one running past the data, empties the whole
    // result. Its offsets count from the block's start.
    if (size < 0x1C || !b.Has(at, size)) return {};
    const size_t end = at + size;
    if (infoFlags & kVolumeAndLocalPath) {
      const uint32_t localOffset = b.U32(at + 16), suffixOffset = b.U32(at + 24);
      // Wide offsets are read only when the block's header is at least 0x24 bytes. When they are
      // not read or give nothing, the ANSI local path and suffix are joined.
      if (headerSize >= 0x24) {
        const uint32_t localWide = b.U32(at + 28), suffixWide = b.U32(at + 32);
        if (localWide) local = b.Wide(at + localWide, end) + (suffixWide ? b.Wide(at + suffixWide, end) : L"");
      }
      if (local.empty() && localOffset) local = b.Ansi(at + localOffset, end) + b.Ansi(at + suffixOffset, end);
    }
    at = end;
  }
  // The strings that follow, each a count of characters and the characters.
  const size_t unit = (flags & kIsUnicode) ? 2 : 1;
  std::wstring relative;
  // The strings come in this fixed order, and each present one must be stepped over to reach the
  // next. Example: a Unicode relative path of 10 characters moves at by 2 + 20 = 22.
  for (uint32_t part : {kHasName, kHasRelativePath, kHasWorkingDir, kHasArguments, kHasIconLocation}) {
    if (!(flags & part)) continue;
    const size_t count = b.U16(at);
    // A string running past the data ends the walk with whatever local path was found.
    if (!b.Has(at + 2, count * unit)) return local;
    if (part == kHasRelativePath)
      relative = unit == 2 ? b.Wide(at + 2, at + 2 + count * 2) : b.Ansi(at + 2, at + 2 + count);
    at += 2 + count * unit;
  }
  // The extra blocks, until a block smaller than four bytes ends them.
  std::wstring expandable;
  for (int blocks = 0; blocks < 64 && (flags & kHasExpString); ++blocks) {
    const uint32_t size = b.U32(at);
    if (size < 8 || !b.Has(at, size)) break;
    // This block holds an ANSI text in the 260 bytes after its 8-byte head and a wide text in the
    // 520 bytes after that. The wide text is preferred.
    if (b.U32(at + 4) == kEnvironmentBlock && size >= 8 + 260 + 520) {
      std::wstring stored = b.Wide(at + 8 + 260, at + 8 + 260 + 520);
      if (stored.empty()) stored = b.Ansi(at + 8, at + 8 + 260);
      if (!stored.empty()) {
        wchar_t full[MAX_PATH * 4]{};
        const DWORD n = ::ExpandEnvironmentStringsW(stored.c_str(), full, static_cast<DWORD>(std::size(full)));
        // The count includes the terminator. A count of zero, or one larger than the
        // 1040-character buffer, keeps the unexpanded text.
        expandable = n > 0 && n <= std::size(full) ? std::wstring(full) : stored;
      }
      break;
    }
    at += size;
  }
  if (!expandable.empty()) return expandable;
  if (!local.empty()) return local;
  return relative;
}

std::wstring LinkTargetPath(const std::wstring& lnkFile) {
  win::FileHandle file(::CreateFileW(lnkFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return {};
  // The parts before the extra blocks stay well within this; a larger file is read no further.
  std::string bytes(16384, '\0');
  DWORD read = 0;
  if (!::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) return {};
  // A file shorter than the buffer leaves the string cut to the bytes actually read.
  bytes.resize(read);
  return LinkTargetPathOf(bytes);
}
