// Lists as CR LF text, and writing text and bytes to files.
#pragma once

#include <string>
#include <vector>

// Every element followed by CR LF (an empty list gives one CR LF).
[[nodiscard]] std::wstring JoinLines(const std::vector<std::wstring>& list);
[[nodiscard]] std::vector<std::wstring> SplitLines(const std::wstring& text);
// Writes text as UTF-16 little-endian with exactly one byte-order mark.
bool WriteUnicodeText(const std::wstring& path, const std::wstring& text);
// Writes bytes, checking the size afterwards and trying again a few times when it reads 0.
bool WriteBinary(const std::wstring& path, const std::string& bytes, int depth = 0);
