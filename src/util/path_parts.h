// Path parts with placeholders, used by the launcher, the settings and the icon cache.
// Paths without any separator give placeholder parts, which callers compare against.
// FolderPart and the separator helpers are those of util/strings.h.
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

// A network path is only tested for access: asking a share for its status is slow.
[[nodiscard]] bool FolderExists(const std::wstring& path);
// The file attributes, or 0 when they cannot be read.
[[nodiscard]] DWORD GetPathAttributes(const std::wstring& path);
// True when the folder holds nothing but "." and "..", or cannot be listed.
[[nodiscard]] bool FolderIsEmpty(const std::wstring& folder);

// Exact match first, else without regard to case (A to Z); -1 when absent.
[[nodiscard]] int IndexOfNoCase(const std::wstring& text, const std::wstring& part);
