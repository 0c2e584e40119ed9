// Web pages rewritten so that two fetches that differ only in where their lines break compare
// equal: breaks after common closing tags, between adjacent tags and after script statements.
#pragma once

#include <string>

// The text after the fifteen tag rules, nothing else changed.
[[nodiscard]] std::wstring NormalizeHtml(const std::wstring& text);
// The lines (split at CR LF) that are not empty, each followed by CR LF; one CR LF when none.
[[nodiscard]] std::wstring RemoveEmptyLines(const std::wstring& text);
// Leaves a UTF-8 and a UTF-16 copy of text in the daily folder and text without its empty
// lines at path; true when that last write succeeded.
bool SaveNormalized(const std::wstring& path, const std::wstring& text);
