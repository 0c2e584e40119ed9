// The names of cache files: shortened keys, flattened paths and extension levels.
#pragma once

#include <string>

// Column width: characters, wide ones (code 128 and above, but half-width katakana) twice.
[[nodiscard]] int ColumnWidth(const std::wstring& text);
[[nodiscard]] std::wstring ShortenCacheKey(const std::wstring& path);
[[nodiscard]] std::wstring FitToColumns(const std::wstring& text);
[[nodiscard]] std::wstring FlattenPath(const std::wstring& text);
[[nodiscard]] bool IsImageExtension(const std::wstring& extension);
// The upper-case extension of the path's file name as a cache level ("???" -> "___").
[[nodiscard]] std::wstring CacheExtension(const std::wstring& path);
