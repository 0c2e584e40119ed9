/*
 * Converts values held as text: quoting and unquoting, splitting at single spaces or at CRLF,
 * reading rectangles and points from space-separated numbers, writing doubles in full, trimming
 * trailing zeros, and turning comma-separated version numbers into dotted ones. ParseLTRB and
 * ParseXY go through ParseNumbers, which unquotes the text and then splits it at spaces.
 */
#include "util/value_text.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

std::wstring QuoteValue(const std::wstring& text) {
  // Quotes are added only when the text holds a comma, space or tab.
  if (text.find_first_of(L", \t") == std::wstring::npos) return text;
  return L"\"" + text + L"\"";
}

std::wstring UnquoteValue(const std::wstring& text) {
  // Removes only a matching pair; a text of one quote character is returned as it is.
  if (text.size() > 1 && text.front() == text.back() && (text.front() == L'"' || text.front() == L'\''))
    return text.substr(1, text.size() - 2);
  return text;
}

std::vector<std::wstring> SplitAtSpaces(const std::wstring& text) {
  std::vector<std::wstring> pieces;
  // The added space makes the last piece end in a space like the others. Repeated spaces give
  // empty pieces: "1  2" gives "1", "" and "2", and an empty text gives one empty piece.
  const std::wstring t = text + L' ';
  size_t from = 0;
  for (size_t sp = t.find(L' '); sp != std::wstring::npos; sp = t.find(L' ', from)) {
    pieces.push_back(t.substr(from, sp - from));
    from = sp + 1;
  }
  return pieces;
}

namespace {

// The first `count` numbers of the text, 0 where missing.
std::vector<int> ParseNumbers(const std::wstring& text, size_t count) {
  const std::vector<std::wstring> pieces = SplitAtSpaces(UnquoteValue(text));
  std::vector<int> numbers(count, 0);
  // _wtoi gives 0 for an empty or non-numeric piece, so "1  2" reads as 1, 0, 2.
  for (size_t i = 0; i < count && i < pieces.size(); ++i) numbers[i] = ::_wtoi(pieces[i].c_str());
  return numbers;
}

}  // namespace

RECT ParseLTRB(const std::wstring& text) {
  const std::vector<int> n = ParseNumbers(text, 4);
  return RECT{n[0], n[1], n[2], n[3]};
}

POINT ParseXY(const std::wstring& text) {
  const std::vector<int> n = ParseNumbers(text, 2);
  return POINT{n[0], n[1]};
}

std::vector<std::wstring> SplitCrLfArray(const std::wstring& text) {
  std::vector<std::wstring> pieces;
  size_t from = 0;
  for (size_t end = text.find(L"\r\n"); end != std::wstring::npos; end = text.find(L"\r\n", from)) {
    pieces.push_back(text.substr(from, end - from));
    from = end + 2;
  }
  // A trailing CRLF adds no empty last piece, and an empty text gives none at all.
  if (from < text.size()) pieces.push_back(text.substr(from));
  return pieces;
}

std::wstring FormatReal(double value) {
  wchar_t buffer[64] = {};
  // 20 significant digits, so 0.1 is written as 0.10000000000000000555.
  std::swprintf(buffer, 64, L"%.20g", value);
  return buffer;
}

std::wstring TrimZeros(const std::wstring& number) {
  // Only a plain decimal fraction is trimmed: "2.500" becomes "2.5" and "3.000" becomes "3", while
  // anything with an exponent is returned unchanged.
  if (number.find(L'.') == std::wstring::npos || number.find_first_of(L"eE") != std::wstring::npos) return number;
  std::wstring out = number;
  while (!out.empty()) {
    const wchar_t c = out.back();
    if (c == L'0') {
      out.pop_back();
    } else if (c == L'.') {
      out.pop_back();
      break;
    } else if (c >= L'1' && c <= L'9') {
      break;
    } else {
      // Any other character at the end leaves the number as given.
      return number;
    }
  }
  return out;
}

std::wstring VersionDots(const std::wstring& version) {
  std::wstring out;
  for (wchar_t c : version) {
    if (c == L' ') continue;
    out += c == L',' ? L'.' : c;
  }
  return out;
}
