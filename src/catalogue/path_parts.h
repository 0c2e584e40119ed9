// Small path and value helpers used by the launcher, the settings store and the icon cache.
// Paths without any separator give placeholder parts, which callers compare against.
// FolderPart is the one of util/strings.h.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "util/strings.h"

// What NamePart gives for a text without a separator, and TitlePart for a missing name.
inline constexpr wchar_t kNoName[] = L"????????.???";
inline constexpr wchar_t kNoTitle[] = L"????????";

// The text after the last backslash (else the last slash); kNoName with neither.
[[nodiscard]] std::wstring NamePart(const std::wstring& path);
// NamePart up to its last dot; kNoTitle for an empty name, " " or kNoName.
[[nodiscard]] std::wstring TitlePart(const std::wstring& path);
// The text after the last dot of NamePart; an empty name, " " or kNoName comes back itself.
[[nodiscard]] std::wstring ExtensionPart(const std::wstring& path);

[[nodiscard]] bool EndsWithSeparator(const std::wstring& text);
// Without one trailing backslash or slash.
[[nodiscard]] std::wstring StripSeparator(const std::wstring& text);
// A network path is only tested for access: asking a share for its status is slow.
[[nodiscard]] bool FolderExists(const std::wstring& path);
// The file attributes, or 0 when they cannot be read.
[[nodiscard]] DWORD GetPathAttributes(const std::wstring& path);
// True when the folder holds nothing but "." and "..", or cannot be listed.
[[nodiscard]] bool FolderIsEmpty(const std::wstring& folder);

// Exact match first, else without regard to case (A to Z); -1 when absent.
[[nodiscard]] int IndexOfNoCase(const std::wstring& text, const std::wstring& part);
// Wrapped in double quotes when it holds a comma, a tab or a space, so it reads back whole.
[[nodiscard]] std::wstring QuoteValue(const std::wstring& text);
// Without one pair of matching double or single quotes around it.
[[nodiscard]] std::wstring UnquoteValue(const std::wstring& text);
// The pieces between single spaces; two spaces in a row give an empty piece.
[[nodiscard]] std::vector<std::wstring> SplitAtSpaces(const std::wstring& text);
// Up to four (two) integers of a possibly quoted, space-separated text; missing ones are 0.
[[nodiscard]] RECT ParseLTRB(const std::wstring& text);
[[nodiscard]] POINT ParseXY(const std::wstring& text);
// The pieces between CR LF pairs; a last piece after the final CR LF only when not empty.
[[nodiscard]] std::vector<std::wstring> SplitCrLfArray(const std::wstring& text);
// "%.20g": enough digits that the value reads back exactly.
[[nodiscard]] std::wstring FormatReal(double value);
// Code page 932 bytes, up to the first zero byte, as wide text.
[[nodiscard]] std::wstring FromShiftJis(const std::string& bytes);
// "1.500" -> "1.5", "2.000" -> "2"; texts that are not plain decimals come back unchanged.
[[nodiscard]] std::wstring TrimZeros(const std::wstring& number);
// "1, 0, 2, 7" -> "1.0.2.7".
[[nodiscard]] std::wstring VersionDots(const std::wstring& version);
