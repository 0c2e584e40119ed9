#include "util/text_encoding.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <cstring>
#include <utility>
#include <vector>

#include "util/path_parts.h"
#include "util/value_text.h"

namespace {

constexpr UINT kShiftJis = 932;

unsigned char At(const std::string& b, size_t i, unsigned char beyond) {
  return i < b.size() ? static_cast<unsigned char>(b[i]) : beyond;
}

// The encoding a byte-order mark names and the mark's length; 0 and 0 without one. A mark
// must lie wholly inside the bytes: a one-byte FE is a character, not half a mark.
int MarkOf(const std::string& b, size_t& length) {
  const auto starts = [&b](std::initializer_list<unsigned char> mark) {
    if (b.size() < mark.size()) return false;
    size_t i = 0;
    for (unsigned char c : mark)
      if (static_cast<unsigned char>(b[i++]) != c) return false;
    return true;
  };
  length = 0;
  if (starts({0xFF, 0xFE, 0x00, 0x00})) return length = 4, kEncodingUtf32Le;
  if (starts({0xFF, 0xFE})) return length = 2, kEncodingUtf16Le;
  if (starts({0xEF, 0xBB, 0xBF})) return length = 3, kEncodingUtf8;
  if (starts({0xFE, 0xFF})) return length = 2, kEncodingUtf16Be;
  if (starts({0x00, 0x00, 0xFE, 0xFF})) return length = 4, kEncodingUtf32Be;
  return 0;
}

size_t TerminatorSize(int code) {
  switch (code) {
    case kEncodingUtf32Le:
    case kEncodingUtf32Be: return 4;
    case kEncodingUtf16Le:
    case kEncodingUtf16Be: return 2;
    default: return 1;
  }
}

bool IsContinuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// Bytes of a code page up to the first zero byte. One byte never makes more than one UTF-16
// unit in UTF-8 or code page 932, so one call into a buffer of the byte count does.
std::wstring DecodeCodePage(UINT codePage, const char* data, size_t size) {
  const void* zero = std::memchr(data, 0, size);
  if (zero) size = static_cast<size_t>(static_cast<const char*>(zero) - data);
  if (size == 0) return {};
  if (size > static_cast<size_t>(INT_MAX)) size = INT_MAX;
  const int n = static_cast<int>(size);
  std::wstring text(size, L'\0');
  int got = ::MultiByteToWideChar(codePage, 0, data, n, text.data(), n);
  if (got == 0 && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    const int needed = ::MultiByteToWideChar(codePage, 0, data, n, nullptr, 0);
    text.assign(static_cast<size_t>(needed), L'\0');
    got = ::MultiByteToWideChar(codePage, 0, data, n, text.data(), needed);
  }
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

// Little-endian 16-bit units up to the first zero unit.
std::wstring TakeUnits(const char* data, size_t size) {
  const size_t units = size / 2;
  std::wstring text(units, L'\0');
  if (units) std::memcpy(text.data(), data, units * 2);
  const size_t zero = text.find(L'\0');
  if (zero != std::wstring::npos) text.resize(zero);
  return text;
}

// UTF-32 (little-endian after any swap) as UTF-16, characters past U+FFFF as surrogate
// pairs; U+0000 is left out. Values that are no character become U+FFFD and clear valid.
std::wstring TakeCodePoints(const char* data, size_t size, bool& valid) {
  std::wstring text;
  text.reserve(size / 4);
  for (size_t i = 0; i + 3 < size; i += 4) {
    uint32_t c = 0;
    for (int k = 3; k >= 0; --k) c = (c << 8) | static_cast<unsigned char>(data[i + static_cast<size_t>(k)]);
    if (c == 0) continue;
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      valid = false;
      text.push_back(L'\xFFFD');
    } else if (c > 0xFFFF) {
      c -= 0x10000;
      text.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
      text.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
    } else {
      text.push_back(static_cast<wchar_t>(c));
    }
  }
  if (size % 4 != 0) valid = false;
  return text;
}

// The whole of the bytes in a code page, zero bytes included; valid is cleared when a byte
// does not form a character there (the conversion then substitutes as the system does).
std::wstring ConvertWhole(UINT codePage, const char* data, size_t size, bool& valid) {
  if (size == 0) return {};
  if (size > static_cast<size_t>(INT_MAX)) {
    valid = false;
    size = INT_MAX;
  }
  const int n = static_cast<int>(size);
  int units = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, data, n, nullptr, 0);
  DWORD flags = MB_ERR_INVALID_CHARS;
  if (units <= 0) {
    valid = false;
    flags = 0;
    units = ::MultiByteToWideChar(codePage, 0, data, n, nullptr, 0);
  }
  if (units <= 0) return {};
  std::wstring text(static_cast<size_t>(units), L'\0');
  units = ::MultiByteToWideChar(codePage, flags, data, n, text.data(), units);
  text.resize(units > 0 ? static_cast<size_t>(units) : 0);
  return text;
}

// Cuts the text at its first zero character; false when anything but zeros came after it.
bool CutAtZero(std::wstring& text) {
  const size_t zero = text.find(L'\0');
  if (zero == std::wstring::npos) return true;
  const bool onlyZeros = text.find_first_not_of(L'\0', zero) == std::wstring::npos;
  text.resize(zero);
  return onlyZeros;
}

void SwapPairs(std::string& b, size_t from) {
  for (size_t i = from; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
}

void ReverseQuads(std::string& b, size_t from) {
  for (size_t i = from; i + 3 < b.size(); i += 4) {
    std::swap(b[i], b[i + 3]);
    std::swap(b[i + 1], b[i + 2]);
  }
}

}  // namespace

int GuessEncoding(const std::string& b) {
  const size_t n = b.size();
  if (n < 2) return kEncodingAscii;
  bool high = false;
  for (size_t i = 1; i < n;) {
    const unsigned char a = At(b, i - 1, 0), c = At(b, i, 0);
    if (a < 0x80) {
      ++i;
      continue;
    }
    high = true;
    const bool trail1 = (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
    const bool trail2 = (c >= 0x40 && c <= 0x7E) || (c >= 0xC0 && c <= 0xFC);
    if ((a >= 0x81 && a <= 0x9F && trail1) || (a >= 0xE0 && a <= 0xFC && trail2)) return kEncodingShiftJis;
    // The pair is passed over; a run of high bytes after it cannot start a pair either.
    size_t next = i + 1;
    if (c >= 0x80)
      while (next < n && static_cast<unsigned char>(b[next]) >= 0x80) ++next;
    i = next + 1;
  }
  if (!high) return kEncodingAscii;

  return IsStrictUtf8Text(b) ? kEncodingUtf8 : kEncodingNone;
}

namespace {

// Well-formed UTF-8 by the Unicode standard's table; longest is the length in bytes of its
// longest sequence (0 for no bytes).
bool WellFormedUtf8(const std::string& b, size_t& longest) {
  const size_t n = b.size();
  longest = n > 0 ? 1 : 0;
  for (size_t q = 0; q < n;) {
    const unsigned char c = static_cast<unsigned char>(b[q]);
    if (c < 0x80) {
      ++q;
      continue;
    }
    size_t follow = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the first continuation byte
    if (c >= 0xC2 && c <= 0xDF) follow = 1;
    else if (c == 0xE0) follow = 2, low = 0xA0;
    else if (c >= 0xE1 && c <= 0xEC) follow = 2;
    else if (c == 0xED) follow = 2, high = 0x9F;
    else if (c >= 0xEE && c <= 0xEF) follow = 2;
    else if (c == 0xF0) follow = 3, low = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) follow = 3;
    else if (c == 0xF4) follow = 3, high = 0x8F;
    else return false;
    if (q + follow >= n) return false;
    for (size_t k = 1; k <= follow; ++k) {
      const unsigned char t = static_cast<unsigned char>(b[q + k]);
      if (k == 1 ? (t < low || t > high) : !IsContinuation(t)) return false;
    }
    longest = std::max(longest, follow + 1);
    q += follow + 1;
  }
  return true;
}

}  // namespace

bool IsStrictUtf8Text(const std::string& b) {
  size_t longest = 0;
  return WellFormedUtf8(b, longest) && longest > 1;
}

bool DecodeFileText(const std::string& bytes, unsigned codePage, std::wstring& text) {
  text.clear();
  size_t mark = 0;
  const int code = MarkOf(bytes, mark);
  bool valid = true;
  std::string b = bytes.substr(mark);
  switch (code) {
    case kEncodingUtf16Be:
    case kEncodingUtf16Le:
      if (code == kEncodingUtf16Be) SwapPairs(b, 0);
      if (b.size() % 2) b.push_back('\0');  // a last odd byte still counts as a unit
      text.assign(b.size() / 2, L'\0');
      if (!b.empty()) std::memcpy(text.data(), b.data(), b.size());
      break;
    case kEncodingUtf32Be:
    case kEncodingUtf32Le:
      if (code == kEncodingUtf32Be) ReverseQuads(b, 0);
      text = TakeCodePoints(b.data(), b.size(), valid);
      break;
    case kEncodingUtf8: {
      size_t longest = 0;
      if (!WellFormedUtf8(b, longest)) valid = false;
      text = ConvertWhole(CP_UTF8, b.data(), b.size(), valid);
      break;
    }
    default: {
      size_t longest = 0;
      bool utf8 = WellFormedUtf8(b, longest) && longest > 1;
      // Shift_JIS made of ASCII and half-width kana can pass for two-byte UTF-8 (ﾊｲﾃｸ is
      // "ʲø"), never for a longer sequence, which Japanese in UTF-8 always holds: at 932
      // two-byte UTF-8 alone is taken for it only when the bytes cannot be read as 932.
      if (utf8 && longest == 2 && codePage == kShiftJis) {
        bool fits = true;
        std::wstring ansi = ConvertWhole(codePage, b.data(), b.size(), fits);
        if (fits) {
          text = std::move(ansi);
          break;
        }
      }
      text = ConvertWhole(utf8 ? CP_UTF8 : codePage, b.data(), b.size(), valid);
    }
  }
  return CutAtZero(text) && valid;
}

int DetectEncoding(std::string& bytes) {
  size_t mark = 0;
  int code = MarkOf(bytes, mark);
  if (mark) bytes.erase(0, mark);
  else code = GuessEncoding(bytes);
  bytes.append(TerminatorSize(code), '\0');
  return code;
}

std::wstring DecodeText(const std::string& bytes) { return DecodeOwnedText(std::string(bytes)); }

std::wstring DecodeOwnedText(std::string&& owned) {
  std::string b = std::move(owned);
  const int code = DetectEncoding(b);
  switch (code) {
    case kEncodingUtf16Be:
      SwapPairs(b, 0);
      return TakeUnits(b.data(), b.size());
    case kEncodingUtf16Le: return TakeUnits(b.data(), b.size());
    case kEncodingUtf32Be:
    case kEncodingUtf32Le: {
      if (code == kEncodingUtf32Be) ReverseQuads(b, 0);
      bool valid = true;
      return TakeCodePoints(b.data(), b.size(), valid);
    }
    case kEncodingUtf8: return DecodeCodePage(CP_UTF8, b.data(), b.size());
    default: return DecodeCodePage(kShiftJis, b.data(), b.size());
  }
}

std::string ToUtf8(const std::wstring& text) {
  const size_t length = std::min(text.find(L'\0'), text.size());
  if (length == 0) return {};
  const int n = static_cast<int>(std::min(length, static_cast<size_t>(INT_MAX / 4)));
  std::string bytes(static_cast<size_t>(n) * 3, '\0');  // at most three bytes per unit
  const int got = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), n, bytes.data(), static_cast<int>(bytes.size()),
                                        nullptr, nullptr);
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

std::wstring FromUtf8(const std::string& bytes) { return DecodeCodePage(CP_UTF8, bytes.data(), bytes.size()); }

std::wstring FromShiftJis(const std::string& bytes) { return DecodeCodePage(kShiftJis, bytes.data(), bytes.size()); }

std::string ToShiftJis(const std::wstring& text) {
  const size_t length = std::min(text.find(L'\0'), text.size());
  if (length == 0) return {};
  const int n = static_cast<int>(std::min(length, static_cast<size_t>(INT_MAX / 3 - 1)));
  std::string bytes(3 * (static_cast<size_t>(n) + 1), '\0');
  const int got = ::WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, text.data(), n, bytes.data(),
                                        static_cast<int>(bytes.size()), "__", nullptr);
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  const size_t zero = bytes.find('\0');
  if (zero != std::string::npos) bytes.resize(zero);
  return bytes;
}

bool ToShiftJisExact(const std::wstring& text, std::string& bytes) {
  bytes.clear();
  if (text.empty()) return true;
  if (text.size() > static_cast<size_t>(INT_MAX / 2)) return false;
  const int size = static_cast<int>(text.size());
  BOOL usedDefault = FALSE;
  const int n = ::WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, text.data(), size, nullptr, 0, nullptr, &usedDefault);
  if (n <= 0 || usedDefault) return false;
  bytes.assign(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, text.data(), size, bytes.data(), n, nullptr, &usedDefault);
  // A character that comes back as another one (a look-alike the flag did not catch) does not fit.
  bool valid = true;
  if (usedDefault || ConvertWhole(kShiftJis, bytes.data(), bytes.size(), valid) != text || !valid) {
    bytes.clear();
    return false;
  }
  return true;
}

bool FitsShiftJis(const std::wstring& text) {
  std::string bytes;
  return ToShiftJisExact(text, bytes);
}

std::string Utf16LeBytes(const std::wstring& text) {
  std::string bytes(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>((text[i] >> 8) & 0xFF);
  }
  return bytes;
}

int XmlEncoding(const std::wstring& text) {
  const std::vector<std::wstring> lines = SplitCrLfArray(text);
  for (size_t i = 0; i < lines.size() && i < 10; ++i) {
    const std::wstring& line = lines[i];
    const size_t xml = line.find(L"xml");
    if (xml == std::wstring::npos) continue;
    const size_t encoding = line.find(L"encoding", xml);
    if (encoding == std::wstring::npos) continue;
    const size_t equals = line.find(L'=', encoding + 8);
    if (equals == std::wstring::npos) return kEncodingNone;
    const std::wstring value = line.substr(equals + 1, 20);
    if (IndexOfNoCase(value, L"UTF-8") >= 0) return kEncodingUtf8;
    if (IndexOfNoCase(value, L"UTF-16") >= 0) return kEncodingUtf16Le;
    if (IndexOfNoCase(value, L"Shift_JIS") >= 0) return kEncodingShiftJis;
    return kEncodingNone;
  }
  return kEncodingNone;
}
