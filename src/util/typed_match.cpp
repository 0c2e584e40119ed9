#include "util/typed_match.h"

#include <cstring>
#include <iterator>

#include "util/text_fold.h"

namespace {

constexpr wchar_t kFirstKana = 0x30A1;  // ァ
constexpr wchar_t kLastKana = 0x30FA;   // ヺ
constexpr wchar_t kSmallTsu = 0x30C3;   // ッ
constexpr wchar_t kLongVowel = 0x30FC;  // ー

// The spellings of each katakana from ァ to ヺ in code order, separated by '/'; the first
// gives the kana's vowel.
constexpr const char* kSpellings[] = {
    "xa/la",      "a",        "xi/li",    "i",         "xu/lu",    "u",      "xe/le",    "e",       // ァアィイゥウェエ
    "xo/lo",      "o",        "ka",       "ga",        "ki",       "gi",     "ku",       "gu",      // ォオカガキギクグ
    "ke",         "ge",       "ko",       "go",        "sa",       "za",     "shi/si",   "ji/zi",   // ケゲコゴサザシジ
    "su",         "zu",       "se",       "ze",        "so",       "zo",     "ta",       "da",      // スズセゼソゾタダ
    "chi/ti",     "di/ji/zi", "xtu/ltu/xtsu/ltsu",    "tsu/tu",   "du/zu/dzu", "te",    "de",      // チヂッツヅテデ
    "to",         "do",       "na",       "ni",        "nu",       "ne",     "no",       "ha",      // トドナニヌネノハ
    "ba",         "pa",       "hi",       "bi",        "pi",       "fu/hu",  "bu",       "pu",      // バパヒビピフブプ
    "he",         "be",       "pe",       "ho",        "bo",       "po",     "ma",       "mi",      // ヘベペホボポマミ
    "mu",         "me",       "mo",       "xya/lya",   "ya",       "xyu/lyu", "yu",      "xyo/lyo", // ムメモャヤュユョ
    "yo",         "ra",       "ri",       "ru",        "re",       "ro",     "xwa/lwa",  "wa",      // ヨラリルレロヮワ
    "wi/i",       "we/e",     "wo/o",     "nn/n",      "vu",       "xka/lka", "xke/lke", "va",      // ヰヱヲンヴヵヶヷ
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
    {0x30D5, 0x30A9, "fo"},           {0x30F4, 0x30A1, "va"},           {0x30F4, 0x30A3, "vi"},
    {0x30F4, 0x30A7, "ve"},           {0x30F4, 0x30A9, "vo"},           {0x30A6, 0x30A3, "wi"},
    {0x30A6, 0x30A7, "we"},           {0x30A6, 0x30A9, "wo"},           {0x30C6, 0x30A3, "thi/ti"},
    {0x30C7, 0x30A3, "dhi/di"},       {0x30C7, 0x30E5, "dhu/dyu"},      {0x30C8, 0x30A5, "twu/tu"},
    {0x30C9, 0x30A5, "dwu/du"},       {0x30C4, 0x30A1, "tsa"},          {0x30C4, 0x30A7, "tse"},
    {0x30C4, 0x30A9, "tso"},          {0x30A4, 0x30A7, "ye"},
};

bool IsKana(wchar_t c) { return c >= kFirstKana && c <= kLastKana; }
bool IsLatin(wchar_t c) { return (c >= L'a' && c <= L'z') || c == L'-'; }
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
    return i < read_ ? ring_[i % kKeep] : 0;
  }

 private:
  static constexpr size_t kKeep = 8;
  FoldedReader reader_;
  wchar_t ring_[kKeep]{};
  size_t read_ = 0;
  bool ended_ = false;
};

// The typed positions reached at name positions i, i+1, ...: bit j stands for "typed[0, j)
// matched name[0, i)". Spellings reach at most three kana ahead (ッ with a digraph).
struct Frontier {
  static constexpr size_t kAhead = 4;
  uint64_t bits[kAhead]{};
  uint64_t& At(size_t i) { return bits[i % kAhead]; }
  [[nodiscard]] bool Empty() const { return !(bits[0] | bits[1] | bits[2] | bits[3]); }
};

}  // namespace

TypedPrefix::TypedPrefix(std::wstring_view typed) : original_(typed), typed_(FoldForSearch(typed)) {
  // Half-width kana that may still take a mark (the mark comes as a character of its own).
  if (!typed.empty() && typed.back() >= 0xFF66 && typed.back() <= 0xFF9D && !typed_.empty())
    if (!MarkedFormsOf(typed_.back(), voiced_, semiVoiced_)) voiced_ = semiVoiced_ = 0;
}

bool TypedPrefix::Matches(std::wstring_view name) const {
  const size_t m = typed_.size();
  if (m == 0) return true;
  // A reading is never typed this long; such a text is compared as folded text alone.
  if (m >= 64) return StartsWithFolded(name, original_);

  NameWindow w(name);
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
        // "-", or the vowel of the kana before it again.
        found = trySpelling(i, j, 1, "", 0, "-", 1);
        const char vowel = i > 0 ? VowelOf(w.At(i - 1)) : 0;
        if (!found && vowel) found = trySpelling(i, j, 1, "", 0, &vowel, 1);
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
