// Folding of texts for finding entries by typing: case, full-width and half-width forms,
// hiragana and katakana compare alike.
#pragma once

#include <string>
#include <string_view>

// The text in one form for comparison: A-Z and full-width letters, digits and signs become
// lower-case ASCII (the wave dash with the tilde); half-width katakana become full-width, a
// following half-width, spacing or combining voiced / semi-voiced mark joining the kana before
// it; hiragana become katakana.
[[nodiscard]] std::wstring FoldForSearch(std::wstring_view text);

// Whether text starts with typed once both are folded. When typed ends in a half-width kana
// that may still take a voiced or semi-voiced mark, that kana also matches its marked forms:
// the mark is a key press of its own and may be on its way.
[[nodiscard]] bool StartsWithFolded(std::wstring_view text, std::wstring_view typed);

// The folded form of a text read one character at a time, the same characters FoldForSearch
// gives, so that a comparison can stop at its first difference without folding the rest.
class FoldedReader {
 public:
  explicit FoldedReader(std::wstring_view text) : text_(text) {}
  // The next folded character; false at the end of the text.
  bool Next(wchar_t& c);

 private:
  std::wstring_view text_;
  size_t pos_ = 0;
};

// The voiced and semi-voiced forms of a folded kana (0 where it has none); false for a
// character that takes no mark.
bool MarkedFormsOf(wchar_t folded, wchar_t& voiced, wchar_t& semiVoiced);
