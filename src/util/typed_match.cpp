#include "util/typed_match.h"

#include <array>
#include <cstring>
#include <iterator>

#include "util/text_fold.h"

namespace {

constexpr wchar_t kFirstKana = 0x30A1;  // ァ
constexpr wchar_t kLastKana = 0x30FA;   // ヺ
constexpr wchar_t kSmallTsu = 0x30C3;   // ッ
constexpr wchar_t kLongVowel = 0x30FC;  // ー
constexpr wchar_t kRepeat = 0x30FD;     // ヽ (ゝ folds to it)
constexpr wchar_t kRepeatVoiced = 0x30FE;  // ヾ (ゞ)

// The spellings of each katakana from ァ to ヺ in code order, separated by '/'; the first
// gives the kana's vowel. A small vowel is also read as its big form (ウィ as ui, ファ as fua),
// as many romanisations write it.
constexpr const char* kSpellings[] = {
    "xa/la/a",    "a",        "xi/li/i",  "i",         "xu/lu/u",  "u",      "xe/le/e",  "e",       // ァアィイゥウェエ
    "xo/lo/o",    "o",        "ka",       "ga",        "ki",       "gi",     "ku",       "gu",      // ォオカガキギクグ
    "ke",         "ge",       "ko",       "go",        "sa",       "za",     "shi/si",   "ji/zi",   // ケゲコゴサザシジ
    "su",         "zu",       "se",       "ze",        "so",       "zo",     "ta",       "da",      // スズセゼソゾタダ
    "chi/ti",     "di/ji/zi", "xtu/ltu/xtsu/ltsu",    "tsu/tu",   "du/zu/dzu", "te",    "de",      // チヂッツヅテデ
    "to",         "do",       "na",       "ni",        "nu",       "ne",     "no",       "ha",      // トドナニヌネノハ
    "ba",         "pa",       "hi",       "bi",        "pi",       "fu/hu",  "bu",       "pu",      // バパヒビピフブプ
    "he",         "be",       "pe",       "ho",        "bo",       "po",     "ma",       "mi",      // ヘベペホボポマミ
    "mu",         "me",       "mo",       "xya/lya",   "ya",       "xyu/lyu", "yu",      "xyo/lyo", // ムメモャヤュユョ
    "yo",         "ra",       "ri",       "ru",        "re",       "ro",     "xwa/lwa",  "wa",      // ヨラリルレロヮワ
    "wi/i",       "we/e",     "wo/o",     "nn/n'/n",   "vu",       "xka/lka/ka", "xke/lke/ke", "va", // ヰヱヲンヴヵヶヷ
    "vi",         "ve",       "vo",                                                                // ヸヹヺ
};
static_assert(std::size(kSpellings) == kLastKana - kFirstKana + 1);

// A kana and the small kana after it read as one sound.
struct Digraph {
  wchar_t kana, small;
  const char* spellings;
};
constexpr Digraph kDigraphs[] = {
    {0x30AD, 0x30E3, "kya"},          {0x30AD, 0x30E5, "kyu"},          {0x30AD, 0x30E7, "kyo"},
    {0x30AE, 0x30E3, "gya"},          {0x30AE, 0x30E5, "gyu"},          {0x30AE, 0x30E7, "gyo"},
    {0x30B7, 0x30E3, "sha/sya"},      {0x30B7, 0x30E5, "shu/syu"},      {0x30B7, 0x30E7, "sho/syo"},
    {0x30B7, 0x30A7, "she/sye"},      {0x30B8, 0x30E3, "ja/zya/jya"},   {0x30B8, 0x30E5, "ju/zyu/jyu"},
    {0x30B8, 0x30E7, "jo/zyo/jyo"},   {0x30B8, 0x30A7, "je/zye/jye"},   {0x30C1, 0x30E3, "cha/tya/cya"},
    {0x30C1, 0x30E5, "chu/tyu/cyu"},  {0x30C1, 0x30E7, "cho/tyo/cyo"},  {0x30C1, 0x30A7, "che/tye/cye"},
    {0x30C2, 0x30E3, "dya/ja/zya"},   {0x30C2, 0x30E5, "dyu/ju/zyu"},   {0x30C2, 0x30E7, "dyo/jo/zyo"},
    {0x30CB, 0x30E3, "nya"},          {0x30CB, 0x30E5, "nyu"},          {0x30CB, 0x30E7, "nyo"},
    {0x30D2, 0x30E3, "hya"},          {0x30D2, 0x30E5, "hyu"},          {0x30D2, 0x30E7, "hyo"},
    {0x30D3, 0x30E3, "bya"},          {0x30D3, 0x30E5, "byu"},          {0x30D3, 0x30E7, "byo"},
    {0x30D4, 0x30E3, "pya"},          {0x30D4, 0x30E5, "pyu"},          {0x30D4, 0x30E7, "pyo"},
    {0x30DF, 0x30E3, "mya"},          {0x30DF, 0x30E5, "myu"},          {0x30DF, 0x30E7, "myo"},
    {0x30EA, 0x30E3, "rya"},          {0x30EA, 0x30E5, "ryu"},          {0x30EA, 0x30E7, "ryo"},
    {0x30D5, 0x30A1, "fa"},           {0x30D5, 0x30A3, "fi"},           {0x30D5, 0x30A7, "fe"},
    {0x30D5, 0x30A9, "fo"},           {0x30D5, 0x30E5, "fyu"},          {0x30F4, 0x30A1, "va"},
    {0x30F4, 0x30A3, "vi"},           {0x30F4, 0x30A7, "ve"},           {0x30F4, 0x30A9, "vo"},
    {0x30F4, 0x30E3, "vya"},          {0x30F4, 0x30E5, "vyu"},          {0x30F4, 0x30E7, "vyo"},
    {0x30A6, 0x30A3, "wi"},           {0x30A6, 0x30A7, "we"},           {0x30A6, 0x30A9, "who/wo"},
    {0x30C6, 0x30A3, "thi/ti"},       {0x30C6, 0x30E5, "thu"},          {0x30C7, 0x30A3, "dhi/di"},
    {0x30C7, 0x30E5, "dhu/dyu"},      {0x30C8, 0x30A5, "twu/tu"},       {0x30C9, 0x30A5, "dwu/du"},
    {0x30C4, 0x30A1, "tsa"},          {0x30C4, 0x30A3, "tsi"},          {0x30C4, 0x30A7, "tse"},
    {0x30C4, 0x30A9, "tso"},          {0x30A4, 0x30A7, "ye"},           {0x30B9, 0x30A3, "swi"},
    {0x30AF, 0x30A1, "kwa/qa"},       {0x30AF, 0x30A3, "kwi/qi"},       {0x30AF, 0x30A7, "kwe/qe"},
    {0x30AF, 0x30A9, "kwo/qo/quo"},   {0x30B0, 0x30A1, "gwa"},          {0x30B0, 0x30A3, "gwi"},
    {0x30B0, 0x30A7, "gwe"},          {0x30B0, 0x30A9, "gwo"},
};

bool IsKana(wchar_t c) { return c >= kFirstKana && c <= kLastKana; }
// A name character that typed Latin letters may spell.
bool IsSpelled(wchar_t c) { return IsKana(c) || c == kLongVowel || c == kRepeat || c == kRepeatVoiced; }
bool IsLatin(wchar_t c) { return (c >= L'a' && c <= L'z') || c == L'-' || c == L'\''; }
bool IsVowel(char c) { return c == 'a' || c == 'i' || c == 'u' || c == 'e' || c == 'o'; }

// Calls f(spelling, length) for each spelling of a '/'-separated list; stops when f says so.
template <typename F>
bool AnySpelling(const char* list, F&& f) {
  while (*list) {
    const char* end = std::strchr(list, '/');
    const size_t n = end ? static_cast<size_t>(end - list) : std::strlen(list);
    if (f(list, n)) return true;
    if (!end) break;
    list = end + 1;
  }
  return false;
}

const char* DigraphOf(wchar_t kana, wchar_t small) {
  for (const auto& d : kDigraphs)
    if (d.kana == kana && d.small == small) return d.spellings;
  return nullptr;
}

char VowelOf(wchar_t kana) {
  if (!IsKana(kana) || kana == kSmallTsu) return 0;
  const char* s = kSpellings[kana - kFirstKana];
  const char* end = std::strchr(s, '/');
  const char last = end ? end[-1] : s[std::strlen(s) - 1];
  return IsVowel(last) ? last : 0;
}

// The letters a kana's spellings may start with, one bit per letter a-z; the kana that open
// a digraph add the digraph's (ウ opens wi, ク opens qa).
uint32_t InitialLetters(wchar_t kana) {
  static const std::array<uint32_t, kLastKana - kFirstKana + 1> table = [] {
    std::array<uint32_t, kLastKana - kFirstKana + 1> t{};
    auto add = [&](wchar_t k, const char* list) {
      AnySpelling(list, [&](const char* s, size_t) {
        if (s[0] >= 'a' && s[0] <= 'z') t[k - kFirstKana] |= uint32_t{1} << (s[0] - 'a');
        return false;
      });
    };
    for (wchar_t k = kFirstKana; k <= kLastKana; ++k) add(k, kSpellings[k - kFirstKana]);
    for (const auto& d : kDigraphs) add(d.kana, d.spellings);
    return t;
  }();
  return IsKana(kana) ? table[kana - kFirstKana] : 0;
}

// The folded name, read as far as the search needs and kept a few characters back.
class NameWindow {
 public:
  explicit NameWindow(std::wstring_view name) : reader_(name) {}
  // The folded character at i, 0 past the end; i may be at most a few behind the furthest.
  wchar_t At(size_t i) {
    while (read_ <= i && !ended_) {
      wchar_t c;
      if (reader_.Next(c))
        ring_[read_++ % kKeep] = c;
      else
        ended_ = true;
    }
    return i < read_ && read_ - i <= kKeep ? ring_[i % kKeep] : 0;
  }

 private:
  static constexpr size_t kKeep = 16;
  FoldedReader reader_;
  wchar_t ring_[kKeep]{};
  size_t read_ = 0;
  bool ended_ = false;
};

// A name folded beforehand.
struct FoldedView {
  std::wstring_view text;
  wchar_t At(size_t i) const { return i < text.size() ? text[i] : 0; }
};

// The vowel a ー at i repeats: that of the kana before it, over a run of ー.
template <typename Source>
char VowelBefore(Source& w, size_t i) {
  for (size_t k = i; k > 0 && i - k < 6; --k) {
    const wchar_t c = w.At(k - 1);
    if (c != kLongVowel) return VowelOf(c);
  }
  return 0;
}

// The typed positions reached at name positions i, i+1, ...: bit j stands for "typed[0, j)
// matched name[0, i)". Spellings reach at most three kana ahead (ッ with a digraph).
struct Frontier {
  static constexpr size_t kAhead = 4;
  uint64_t bits[kAhead]{};
  uint64_t& At(size_t i) { return bits[i % kAhead]; }
  [[nodiscard]] bool Empty() const { return !(bits[0] | bits[1] | bits[2] | bits[3]); }
};

enum class Script { kKana, kKanji, kOther };

Script ScriptOf(wchar_t c) {
  if ((c >= 0x3041 && c <= 0x30FF) || (c >= 0xFF66 && c <= 0xFF9F) || (c >= 0x31F0 && c <= 0x31FF)) return Script::kKana;
  if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
      (c >= 0x3005 && c <= 0x3007))
    return Script::kKanji;
  return Script::kOther;
}

// Characters between words: blanks, '-', '_', '.', brackets (also in their full-width forms)
// and the katakana middle dot, the blank of Japanese names.
bool IsWordBreak(wchar_t c) {
  switch (c) {
    case L' ': case L'\t': case 0x3000: case L'-': case L'_': case L'.': case 0x30FB: case 0xFF65:
    case L'(': case L')': case L'[': case L']': case L'{': case L'}': case L'<': case L'>':
    case 0xFF0D: case 0xFF3F: case 0xFF0E: case 0xFF08: case 0xFF09: case 0xFF3B: case 0xFF3D:
    case 0xFF5B: case 0xFF5D: case 0xFF1C: case 0xFF1E: case 0x300C: case 0x300D: case 0x300E:
    case 0x300F: case 0x3010: case 0x3011: case 0x3014: case 0x3015: case 0x3008: case 0x3009:
    case 0x300A: case 0x300B: case 0xFF62: case 0xFF63:
      return true;
    default:
      return false;
  }
}

bool IsLower(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= 0xFF41 && c <= 0xFF5A); }
bool IsUpper(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= 0xFF21 && c <= 0xFF3A); }

}  // namespace

NameKey::NameKey(std::wstring_view name, std::wstring_view alsoName) {
  folded_.reserve(name.size() + alsoName.size());
  constexpr size_t kMost = 0xFFFF;
  auto append = [&](std::wstring_view text) {
    size_t start = 0;
    bool inWord = false;
    auto endWord = [&](size_t end) {
      if (!inWord) return;
      inWord = false;
      if (folded_.size() >= kMost) return;
      const size_t at = folded_.size();
      folded_ += FoldForSearch(text.substr(start, end - start));
      if (folded_.size() > at) words_.push_back(static_cast<uint16_t>(at));
    };
    Script last = Script::kOther;
    for (size_t i = 0; i < text.size(); ++i) {
      const wchar_t c = text[i];
      if (IsWordBreak(c)) {
        endWord(i);
        if (folded_.size() < kMost) folded_ += FoldForSearch(text.substr(i, 1));
        continue;
      }
      const Script script = ScriptOf(c);
      if (inWord && (script != last || (IsLower(text[i - 1]) && IsUpper(c)))) endWord(i);
      if (!inWord) {
        inWord = true;
        start = i;
      }
      last = script;
    }
    endWord(text.size());
    if (folded_.size() > kMost) folded_.resize(kMost);
  };
  append(name);
  nameEnd_ = static_cast<uint16_t>(folded_.size());
  nameWords_ = static_cast<uint16_t>(words_.size());
  if (!alsoName.empty()) append(alsoName);
  for (wchar_t c : folded_)
    if (IsSpelled(c)) {
      kana_ = true;
      break;
    }
}

TypedPrefix::TypedPrefix(std::wstring_view typed) : original_(typed), typed_(FoldForSearch(typed)) {
  // Half-width kana that may still take a mark (the mark comes as a character of its own).
  if (!typed.empty() && typed.back() >= 0xFF66 && typed.back() <= 0xFF9D && !typed_.empty())
    if (!MarkedFormsOf(typed_.back(), voiced_, semiVoiced_)) voiced_ = semiVoiced_ = 0;
  for (wchar_t c : typed_)
    if (c >= 0x80) plain_ = false;
  if (voiced_) plain_ = false;
  latinFirst_ = !typed_.empty() && IsLatin(typed_[0]);
}

bool TypedPrefix::Matches(std::wstring_view name) const {
  const size_t m = typed_.size();
  if (m == 0) return true;
  // A reading is never typed this long; such a text is compared as folded text alone.
  if (m >= 64) return StartsWithFolded(name, original_);
  NameWindow w(name);
  return MatchFrom(w);
}

bool TypedPrefix::MatchesAt(const NameKey& key, size_t at, size_t end) const {
  const size_t m = typed_.size();
  if (at >= end) return false;
  const std::wstring_view text = std::wstring_view(key.folded_).substr(at, end - at);
  const wchar_t first = text[0];
  // Most names fail at their first character, and a name without kana can only be equal.
  if (first != typed_[0] && !(latinFirst_ && IsSpelled(first)) && !(m == 1 && voiced_)) return false;
  if (m >= 64) return text.substr(0, m) == typed_;
  if (plain_ && !key.kana_) return text.substr(0, m) == typed_;
  FoldedView view{text};
  return MatchFrom(view);
}

bool TypedPrefix::InitialsMatch(const NameKey& key) const {
  const size_t m = typed_.size(), n = key.nameWords_;
  if (m < 2 || m > n) return false;
  for (size_t s = 0; s + m <= n; ++s) {
    size_t j = 0;
    for (; j < m; ++j) {
      const wchar_t t = typed_[j], c = key.folded_[key.words_[s + j]];
      if (t == c) continue;
      if (t >= L'a' && t <= L'z' && (InitialLetters(c) & (uint32_t{1} << (t - L'a')))) continue;
      break;
    }
    if (j == m) return true;
  }
  return false;
}

MatchTier TypedPrefix::Tier(const NameKey& key) const {
  if (typed_.empty()) return MatchTier::kStart;
  if (MatchesAt(key, 0, key.nameEnd_)) return MatchTier::kStart;
  for (size_t i = 0; i < key.words_.size(); ++i) {
    const size_t at = key.words_[i];
    const bool own = i < key.nameWords_;
    if (own && at == 0) continue;
    if (MatchesAt(key, at, own ? key.nameEnd_ : key.folded_.size())) return MatchTier::kWordStart;
  }
  return InitialsMatch(key) ? MatchTier::kInitials : MatchTier::kNone;
}

template <typename Source>
bool TypedPrefix::MatchFrom(Source& w) const {
  const size_t m = typed_.size();
  Frontier f;
  f.At(0) = 1;
  bool found = false;

  // Typed letters from j against one spelling (prefix p, then s) of the kana from i on,
  // `length` kana long. The typed text may end inside the spelling.
  auto trySpelling = [&](size_t i, size_t j, size_t length, const char* p, size_t pn, const char* s, size_t sn) {
    size_t k = j;
    for (size_t n = 0; n < pn + sn; ++n, ++k) {
      if (k == m) return true;
      const char want = n < pn ? p[n] : s[n - pn];
      if (typed_[k] != static_cast<wchar_t>(want)) return false;
    }
    if (k == m) return true;
    f.At(i + length) |= uint64_t{1} << k;
    return false;
  };

  for (size_t i = 0; !found; ++i) {
    const uint64_t bits = f.At(i);
    f.At(i) = 0;
    if (!bits) {
      if (f.Empty()) return false;
      continue;
    }
    const wchar_t c = w.At(i);
    if (!c) return false;  // the name ends before the typed text
    for (size_t j = 0; j < m && !found; ++j) {
      if (!(bits & (uint64_t{1} << j))) continue;
      const wchar_t t = typed_[j];
      if (c == t) {
        if (j + 1 == m) return true;
        f.At(i + 1) |= uint64_t{1} << (j + 1);
      } else if (j + 1 == m && voiced_ && (c == voiced_ || (semiVoiced_ && c == semiVoiced_))) {
        return true;
      }
      if (!IsLatin(t)) continue;
      if (c == kLongVowel) {
        // "-", or the vowel of the kana before it again; a run of ー may also read as one.
        found = trySpelling(i, j, 1, "", 0, "-", 1);
        const char vowel = i > 0 ? VowelBefore(w, i) : 0;
        if (!found && vowel) found = trySpelling(i, j, 1, "", 0, &vowel, 1);
        if (!found && i > 0 && w.At(i - 1) == kLongVowel) trySpelling(i, j, 1, "", 0, "", 0);
        continue;
      }
      if (c == kRepeat || c == kRepeatVoiced) {
        // The kana before it again, voiced for ヾ.
        wchar_t kana = i > 0 ? w.At(i - 1) : 0;
        wchar_t voiced = 0, semiVoiced = 0;
        if (c == kRepeatVoiced) kana = MarkedFormsOf(kana, voiced, semiVoiced) ? voiced : 0;
        if (IsKana(kana) && kana != kSmallTsu)
          found = AnySpelling(kSpellings[kana - kFirstKana],
                              [&](const char* s, size_t n) { return trySpelling(i, j, 1, "", 0, s, n); });
        continue;
      }
      if (!IsKana(c)) continue;
      // One kana, or a kana with the small kana after it, possibly after ッ.
      auto tryUnits = [&](size_t at, size_t lead, bool doubled) {
        const wchar_t kana = w.At(at);
        if (!IsKana(kana) || kana == kSmallTsu) return false;
        auto each = [&](size_t length, const char* list) {
          return AnySpelling(list, [&](const char* s, size_t n) {
            if (!doubled) return trySpelling(i, j, lead + length, "", 0, s, n);
            // ッ doubles the consonant that follows: mappu, matcha or maccha.
            if (IsVowel(s[0]) || s[0] == 'n' || s[0] == 'x' || s[0] == 'l') return false;
            if (trySpelling(i, j, lead + length, s, 1, s, n)) return true;
            return s[0] == 'c' && n > 1 && s[1] == 'h' && trySpelling(i, j, lead + length, "t", 1, s, n);
          });
        };
        if (const char* two = DigraphOf(kana, w.At(at + 1)))
          if (each(2, two)) return true;
        return each(1, kSpellings[kana - kFirstKana]);
      };
      if (c == kSmallTsu) found = tryUnits(i + 1, 1, true);
      if (!found) found = tryUnits(i, 0, false);
      if (!found && c == kSmallTsu)
        found = AnySpelling(kSpellings[kSmallTsu - kFirstKana],
                            [&](const char* s, size_t n) { return trySpelling(i, j, 1, "", 0, s, n); });
    }
  }
  return true;
}
