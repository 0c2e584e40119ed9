// Finding a shown name by what was typed: the folded comparison of FoldForSearch, and Latin
// letters that spell the reading of kana.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TypedPrefix {
 public:
  explicit TypedPrefix(std::wstring_view typed);

  // Whether the name starts with the typed text, both folded; typed Latin letters also stand
  // for the reading of the name's kana, in Hepburn and Kunrei spellings alike (shi or si, tsu
  // or tu, sha or sya, ...): "n" or "nn" for ン, a doubled consonant for ッ (mappu), "-" or
  // the vowel again for ー (ge-mu, geemu), x or l before a small kana. The typed text may end
  // inside a kana's spelling. Kanji have no reading here and match only themselves.
  [[nodiscard]] bool Matches(std::wstring_view name) const;

 private:
  std::wstring original_;
  std::wstring typed_;  // folded
  // Typed ends in a half-width kana whose mark is a key press of its own, maybe on its way:
  // the name may hold the marked form there.
  wchar_t voiced_ = 0, semiVoiced_ = 0;
};
