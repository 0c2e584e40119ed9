// The replace-all rule used wherever the update check and the command lookup rewrite a text.
#pragma once

#include <string>

// Replaces every occurrence of pattern by replacement, scanning forward once: an exact match
// at or after the scan position is taken first, and only when none is left one that differs in
// the case of A to Z (replaced by the replacement as written). Text put in by a replacement at
// least as long as the pattern is not searched again. An empty pattern changes nothing.
[[nodiscard]] std::wstring ReplaceAll(const std::wstring& text, const std::wstring& pattern,
                                      const std::wstring& replacement);
