// Finding a shown name by what was typed: the folded comparison of FoldForSearch, and Latin
// letters that spell the reading of kana; at the name's start, at the start of one of its
// words, or as the initials of its words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How well a typed text matches a name; a greater tier is a better match.
enum class MatchTier : uint8_t { kNone = 0, kInitials = 1, kWordStart = 2, kStart = 3 };

// A name prepared once for finding, so that a key press over thousands of names only compares:
// its folded text and where its words start. Words break at blanks, '-', '_', '.', brackets,
// a lower-case letter followed by an upper-case one, and between runs of kana, kanji and other
// letters. A second name (a shortcut's target file) may be given: it is found as a word start.
class NameKey {
 public:
  NameKey() = default;
  explicit NameKey(std::wstring_view name, std::wstring_view alsoName = {});

  [[nodiscard]] std::wstring_view Folded() const { return std::wstring_view(folded_).substr(0, nameEnd_); }
  // The offsets of the name's words in Folded().
  [[nodiscard]] const std::vector<uint16_t>& Words() const { return words_; }

 private:
  friend class TypedPrefix;
  std::wstring folded_;           // the name folded, then the second name folded
  std::vector<uint16_t> words_;   // word starts: the name's first, then the second name's
  uint16_t nameEnd_ = 0;          // where the second name starts in folded_
  uint16_t nameWords_ = 0;        // how many of words_ are the name's
  bool kana_ = false;             // the text holds kana, which may be typed in romaji
};

class TypedPrefix {
 public:
  explicit TypedPrefix(std::wstring_view typed);

  // Whether the name starts with the typed text, both folded; typed Latin letters also stand
  // for the reading of the name's kana, in Hepburn and Kunrei spellings alike and as IME users
  // type them (shi or si, tsu or tu, sha or sya, fa, thi, kwa, ...): "n", "nn" or "n'" for ン,
  // a doubled consonant for ッ (mappu), "-" or the vowel again for ー (ge-mu, geemu), a small
  // vowel kana by its own vowel too (uindou, fuairu), x or l before any small kana. The typed
  // text may end inside a kana's spelling. Kanji have no reading here and match only themselves.
  [[nodiscard]] bool Matches(std::wstring_view name) const;

  // The best tier at which the prepared name matches: its start, else the start of one of its
  // words or of its second name, else the initials of consecutive words (the first letter of
  // each, a kana's by any spelling: "vsc" for Visual Studio Code, "ps" for PowerShell).
  [[nodiscard]] MatchTier Tier(const NameKey& key) const;

  [[nodiscard]] bool Empty() const { return typed_.empty(); }

 private:
  template <typename Source>
  bool MatchFrom(Source& name) const;
  bool MatchesAt(const NameKey& key, size_t at, size_t end) const;
  bool InitialsMatch(const NameKey& key) const;

  std::wstring original_;
  std::wstring typed_;  // folded
  // Typed ends in a half-width kana whose mark is a key press of its own, maybe on its way:
  // the name may hold the marked form there.
  wchar_t voiced_ = 0, semiVoiced_ = 0;
  bool plain_ = true;  // typed is plain ASCII without the half-width mark case: compared as text
  bool latinFirst_ = false;  // the first typed character may spell a kana
};
