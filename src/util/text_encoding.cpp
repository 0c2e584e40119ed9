#include "util/text_encoding.h"

#include <windows.h>

#include <algorithm>
#include <climits>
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

// The encoding a byte-order mark names and the mark's length; 0 and 0 without one.
int MarkOf(const std::string& b, size_t& length) {
  const unsigned char b0 = At(b, 0, 0xFF), b1 = At(b, 1, 0xFF), b2 = At(b, 2, 0xFF), b3 = At(b, 3, 0xFF);
  length = 0;
  if (b0 == 0xFF && b1 == 0xFE) {
    if (b2 == 0x00 && b3 == 0x00) return length = 4, kEncodingUtf32Le;
    return length = 2, kEncodingUtf16Le;
  }
  if (b0 == 0xEF && b1 == 0xBB && b2 == 0xBF) return length = 3, kEncodingUtf8;
  if (b0 == 0xFE && b1 == 0xFF) return length = 2, kEncodingUtf16Be;
  if (b0 == 0x00 && b1 == 0x00 && b2 == 0xFE && b3 == 0xFF) return length = 4, kEncodingUtf32Be;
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

// Little-endian 16-bit units with every zero unit left out.
std::wstring TakeNonZeroUnits(const char* data, size_t size) {
  std::wstring text;
  text.reserve(size / 2);
  for (size_t i = 0; i + 1 < size; i += 2) {
    const wchar_t unit = static_cast<wchar_t>(static_cast<unsigned char>(data[i]) |
                                              (static_cast<unsigned char>(data[i + 1]) << 8));
    if (unit != 0) text.push_back(unit);
  }
  return text;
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

  size_t valid = 0, invalid = 0;
  for (size_t q = 0; q < n; ++q) {
    const unsigned char c = static_cast<unsigned char>(b[q]);
    if (c < 0x80) continue;
    size_t follow = 0;
    if (c >= 0xC0 && c <= 0xDF) follow = 1;
    else if (c >= 0xE0 && c <= 0xEF) follow = 2;
    else if (c >= 0xF0 && c <= 0xF7) follow = 3;
    else if (c >= 0xF8 && c <= 0xFB) follow = 4;
    else if (c == 0xFC || c == 0xFD) follow = 5;
    if (follow == 0) {
      ++invalid;
      continue;
    }
    bool complete = true;
    for (size_t k = 1; k <= follow && complete; ++k) complete = IsContinuation(At(b, q + k, 0));
    if (complete) {
      ++valid;
      q += follow;
    }
  }
  return invalid == 0 && valid > 0 ? kEncodingUtf8 : kEncodingNone;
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
      for (size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
      return TakeUnits(b.data(), b.size());
    case kEncodingUtf16Le: return TakeUnits(b.data(), b.size());
    case kEncodingUtf32Be:
      for (size_t i = 0; i + 3 < b.size(); i += 4) {
        std::swap(b[i], b[i + 3]);
        std::swap(b[i + 1], b[i + 2]);
      }
      return TakeNonZeroUnits(b.data(), b.size());
    case kEncodingUtf32Le: return TakeNonZeroUnits(b.data(), b.size());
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

std::string ToShiftJis(const std::wstring& text) {
  const size_t length = std::min(text.find(L'\0'), text.size());
  if (length == 0) return {};
  const int n = static_cast<int>(std::min(length, static_cast<size_t>(INT_MAX / 3 - 1)));
  std::string bytes(3 * (static_cast<size_t>(n) + 1), '\0');
  const int got = ::WideCharToMultiByte(kShiftJis, 0, text.data(), n, bytes.data(), static_cast<int>(bytes.size()),
                                        "__", nullptr);
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  const size_t zero = bytes.find('\0');
  if (zero != std::string::npos) bytes.resize(zero);
  return bytes;
}

std::string ByteImage(const std::wstring& text) {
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
