#include "util/text_fold.h"

#include <iterator>

namespace {

constexpr wchar_t kCombiningVoiced = 0x3099;
constexpr wchar_t kCombiningSemiVoiced = 0x309A;

// Half-width katakana and signs U+FF61 to U+FF9F, in order, as their full-width forms; the two
// half-width marks become the combining marks so that they join the kana before them.
constexpr wchar_t kFullWidthOfHalfWidth[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3,  // ｡｢｣､･ｦｧｨ
    0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC,  // ｩｪｫｬｭｮｯｰ
    0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF,  // ｱｲｳｴｵｶｷｸ
    0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF,  // ｹｺｻｼｽｾｿﾀ
    0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD,  // ﾁﾂﾃﾄﾅﾆﾇﾈ
    0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF,  // ﾉﾊﾋﾌﾍﾎﾏﾐ
    0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9, 0x30EA,  // ﾑﾒﾓﾔﾕﾖﾗﾘ
    0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, kCombiningVoiced, kCombiningSemiVoiced,  // ﾙﾚﾛﾜﾝﾞﾟ
};
constexpr wchar_t kFirstHalfWidth = 0xFF61;
static_assert(std::size(kFullWidthOfHalfWidth) == 0xFF9F - kFirstHalfWidth + 1);

// Katakana that take a voiced (and some a semi-voiced) mark, with the marked forms.
struct MarkedKana {
  wchar_t base, voiced, semiVoiced;
};
constexpr MarkedKana kMarkedKana[] = {
    {0x30A6, 0x30F4, 0},       // ウ ヴ
    {0x30AB, 0x30AC, 0},       // カ ガ
    {0x30AD, 0x30AE, 0},       // キ ギ
    {0x30AF, 0x30B0, 0},       // ク グ
    {0x30B1, 0x30B2, 0},       // ケ ゲ
    {0x30B3, 0x30B4, 0},       // コ ゴ
    {0x30B5, 0x30B6, 0},       // サ ザ
    {0x30B7, 0x30B8, 0},       // シ ジ
    {0x30B9, 0x30BA, 0},       // ス ズ
    {0x30BB, 0x30BC, 0},       // セ ゼ
    {0x30BD, 0x30BE, 0},       // ソ ゾ
    {0x30BF, 0x30C0, 0},       // タ ダ
    {0x30C1, 0x30C2, 0},       // チ ヂ
    {0x30C4, 0x30C5, 0},       // ツ ヅ
    {0x30C6, 0x30C7, 0},       // テ デ
    {0x30C8, 0x30C9, 0},       // ト ド
    {0x30CF, 0x30D0, 0x30D1},  // ハ バ パ
    {0x30D2, 0x30D3, 0x30D4},  // ヒ ビ ピ
    {0x30D5, 0x30D6, 0x30D7},  // フ ブ プ
    {0x30D8, 0x30D9, 0x30DA},  // ヘ ベ ペ
    {0x30DB, 0x30DC, 0x30DD},  // ホ ボ ポ
    {0x30EF, 0x30F7, 0},       // ワ ヷ
    {0x30F0, 0x30F8, 0},       // ヰ ヸ
    {0x30F1, 0x30F9, 0},       // ヱ ヹ
    {0x30F2, 0x30FA, 0},       // ヲ ヺ
    {0x30FD, 0x30FE, 0},       // ヽ ヾ
};

const MarkedKana* FindMarked(wchar_t base) {
  for (const auto& kana : kMarkedKana)
    if (kana.base == base) return &kana;
  return nullptr;
}

// One character in folded form, before marks are joined.
wchar_t FoldOne(wchar_t c) {
  if (c >= kFirstHalfWidth && c <= 0xFF9F) return kFullWidthOfHalfWidth[c - kFirstHalfWidth];
  if (c == 0x309B) return kCombiningVoiced;      // the spacing marks join as the combining ones do
  if (c == 0x309C) return kCombiningSemiVoiced;
  if (c == 0x301C) c = 0xFF5E;                    // the wave dash and the full-width tilde are one key
  if (c >= 0xFF01 && c <= 0xFF5E) c = static_cast<wchar_t>(c - 0xFF01 + 0x21);  // full-width ASCII
  if (c == 0x3000) c = L' ';                                                     // ideographic space
  if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c - L'A' + L'a');
  if ((c >= 0x3041 && c <= 0x3096) || c == 0x309D || c == 0x309E) return static_cast<wchar_t>(c + 0x60);
  return c;
}

bool IsHalfWidthKana(wchar_t c) { return c >= 0xFF66 && c <= 0xFF9D; }

}  // namespace

std::wstring FoldForSearch(std::wstring_view text) {
  std::wstring folded;
  folded.reserve(text.size());
  for (wchar_t c : text) {
    wchar_t f = FoldOne(c);
    if ((f == kCombiningVoiced || f == kCombiningSemiVoiced) && !folded.empty()) {
      if (const MarkedKana* kana = FindMarked(folded.back())) {
        wchar_t marked = f == kCombiningVoiced ? kana->voiced : kana->semiVoiced;
        if (marked) {
          folded.back() = marked;
          continue;
        }
      }
    }
    folded.push_back(f);
  }
  return folded;
}

bool StartsWithFolded(std::wstring_view text, std::wstring_view typed) {
  const std::wstring t = FoldForSearch(text), p = FoldForSearch(typed);
  if (t.compare(0, p.size(), p) == 0) return true;
  if (typed.empty() || !IsHalfWidthKana(typed.back())) return false;
  const MarkedKana* kana = FindMarked(p.back());
  const size_t last = p.size() - 1;
  if (!kana || t.size() <= last || t.compare(0, last, p, 0, last) != 0) return false;
  return t[last] == kana->voiced || (kana->semiVoiced && t[last] == kana->semiVoiced);
}

bool FoldedReader::Next(wchar_t& c) {
  if (pos_ >= text_.size()) return false;
  c = FoldOne(text_[pos_++]);
  // A mark right after a kana that takes it joins it, as FoldForSearch joins it.
  if (pos_ < text_.size()) {
    const wchar_t mark = FoldOne(text_[pos_]);
    if (mark == kCombiningVoiced || mark == kCombiningSemiVoiced) {
      if (const MarkedKana* kana = FindMarked(c)) {
        const wchar_t marked = mark == kCombiningVoiced ? kana->voiced : kana->semiVoiced;
        if (marked) {
          c = marked;
          ++pos_;
        }
      }
    }
  }
  return true;
}

bool MarkedFormsOf(wchar_t folded, wchar_t& voiced, wchar_t& semiVoiced) {
  const MarkedKana* kana = FindMarked(folded);
  if (!kana) return false;
  voiced = kana->voiced;
  semiVoiced = kana->semiVoiced;
  return true;
}
