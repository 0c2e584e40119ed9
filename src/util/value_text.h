// Values as the settings files write them: quoted texts, numbers, rectangles, points.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Wrapped in double quotes when it holds a comma, a tab or a space, so it reads back whole.
[[nodiscard]] std::wstring QuoteValue(const std::wstring& text);
// Without one pair of matching double or single quotes around it.
[[nodiscard]] std::wstring UnquoteValue(const std::wstring& text);
// The pieces between single spaces; two spaces in a row give an empty piece.
[[nodiscard]] std::vector<std::wstring> SplitAtSpaces(const std::wstring& text);
// ParseLTRB: a rectangle as left, top, right, bottom; ParseXY: a point as x, y.
// Up to four (two) integers of a possibly quoted, space-separated text; missing ones are 0.
[[nodiscard]] RECT ParseLTRB(const std::wstring& text);
[[nodiscard]] POINT ParseXY(const std::wstring& text);
// The pieces between CR LF pairs; a last piece after the final CR LF only when not empty.
[[nodiscard]] std::vector<std::wstring> SplitCrLfArray(const std::wstring& text);
// "%.20g": enough digits that the value reads back exactly.
[[nodiscard]] std::wstring FormatReal(double value);
// "1.500" -> "1.5", "2.000" -> "2"; texts that are not plain decimals come back unchanged.
[[nodiscard]] std::wstring TrimZeros(const std::wstring& number);
// "1, 0, 2, 7" -> "1.0.2.7".
[[nodiscard]] std::wstring VersionDots(const std::wstring& version);
