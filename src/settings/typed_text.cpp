/*
 * Formats rectangles, points and reals as the text forms the settings store, with the quoted forms
 * for values and zero-padded forms for plain keys.
 */
#include "settings/typed_text.h"

#include <cwchar>

#include "util/value_text.h"

namespace {

std::wstring FormatInts(const wchar_t* format, int a, int b, int c, int d) {
  // 96 characters hold four signed 11-character numbers and their spaces.
  wchar_t buffer[96] = {};
  std::swprintf(buffer, 96, format, a, b, c, d);
  return buffer;
}

}  // namespace

std::wstring RectText(const RECT& r) {
  return QuoteValue(FormatInts(L"%d %d %d %d", r.left, r.top, r.right, r.bottom));
}

// The two zeros fill arguments the format never reads.
std::wstring PointText(const POINT& p) { return QuoteValue(FormatInts(L"%d %d", p.x, p.y, 0, 0)); }

std::wstring RectPlainText(const RECT& r) {
  // Width 9 counts the sign: a left edge of -5 becomes -00000005.
  return FormatInts(L"%09d %09d %09d %09d", r.left, r.top, r.right, r.bottom);
}

std::wstring PointPlainText(const POINT& p) { return FormatInts(L"%09d %09d", p.x, p.y, 0, 0); }

std::wstring ShortReal(double value) {
  wchar_t buffer[64] = {};
  // 1234567 becomes 1.23457e+06, and 0.1 stays 0.1.
  std::swprintf(buffer, 64, L"%g", value);
  return buffer;
}
