// Lists as CR LF text, and UTF-16 text files with a byte-order mark.
#pragma once

#include <string>
#include <vector>

// Every element followed by CR LF (an empty list gives one CR LF).
[[nodiscard]] std::wstring JoinLines(const std::vector<std::wstring>& list);
[[nodiscard]] std::vector<std::wstring> SplitLines(const std::wstring& text);
// Writes the list as a UTF-16 text file named after the present time in the day's folder.
bool WriteTextList(const std::wstring& folder, const std::vector<std::wstring>& list);
// Writes text as UTF-16 little-endian with exactly one byte-order mark.
bool WriteUnicodeText(const std::wstring& path, const std::wstring& text);
// Writes bytes, checking the size afterwards and trying again a few times when it reads 0.
bool WriteBinary(const std::wstring& path, const std::string& bytes, int depth = 0);
// The record of a built list in the day's folder of the work folder.
bool WriteCatalogueRecord(const std::vector<std::wstring>& list);
