#include "util/text_fold.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Pair {
  const wchar_t* text;
  const wchar_t* typed;
  bool matches;
};

std::string Narrow(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) {
    char buf[8];
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      s += buf;
    }
  }
  return s;
}

TEST(TextFold, TypedTextsAgainstShownNames) {
  const Pair pairs[] = {
      // Hiragana, katakana and half-width katakana with its voiced mark alike.
      {L"ゲーム", L"ｹﾞｰﾑ", true},
      {L"ゲーム", L"げーむ", true},
      {L"ゲーム", L"ゲーム", true},
      {L"ｹﾞｰﾑ", L"げーむ", true},
      {L"げーむ", L"ゲ", true},
      {L"メモ帳", L"ﾒﾓ", true},
      {L"メモ帳", L"めも", true},
      {L"メモ帳", L"メモ帳", true},
      {L"ﾒﾓ帳", L"メモちょう", false},
      // No reading of Latin letters as kana.
      {L"ゲーム", L"ga", false},
      {L"ゲーム", L"ge", false},
      // Voiced and semi-voiced stay apart from each other and from the plain kana.
      {L"ゲーム", L"けーむ", false},
      {L"パン", L"ﾊﾟ", true},
      {L"パン", L"ﾊﾞ", false},
      {L"バス", L"ぱ", false},
      {L"ヴァイオリン", L"ｳﾞｧ", true},
      {L"ヴァイオリン", L"う", false},
      // A combining mark, as in a decomposed file name, joins the kana before it.
      {L"カ\u3099イド", L"がい", true},
      {L"ガイド", L"か\u3099", true},
      // Letter case and full-width forms.
      {L"Notepad", L"no", true},
      {L"Notepad", L"NO", true},
      {L"notepad", L"ＮＯＴＥ", true},
      {L"ＡＢＣ Tools", L"abc t", true},
      {L"ＡＢＣ\u3000Tools", L"abc t", true},
      {L"Win１０", L"win10", true},
      {L"Tom & Jerry", L"tom ＆", true},
      {L"A&B", L"a&b", true},
      {L"A&B", L"ab", false},
      // Prefixes only.
      {L"Notepad", L"pad", false},
      {L"Note", L"Notepad", false},
      {L"", L"a", false},
      {L"anything", L"", true},
  };
  for (const auto& p : pairs)
    EXPECT_EQ(StartsWithFolded(p.text, p.typed), p.matches)
        << Narrow(p.text) << " typed as " << Narrow(p.typed);
}

TEST(TextFold, AHalfWidthKanaAwaitingItsMarkAlsoMatchesTheMarkedForms) {
  const Pair pairs[] = {
      {L"ゲーム", L"ｹ", true},    // the ﾞ may be the next key press
      {L"パン", L"ﾊ", true},
      {L"バス", L"ﾊ", true},
      {L"ヴァイオリン", L"ｳ", true},
      {L"ゲーム", L"け", false},  // a full-width kana arrives whole
      {L"ゲーム", L"ケ", false},
      {L"ゲーム", L"ｹｰ", false},  // only the last kana may still take a mark
      {L"コード", L"ｺｰﾄ", true},
      {L"コード", L"ｺｰﾄﾟ", false},
  };
  for (const auto& p : pairs)
    EXPECT_EQ(StartsWithFolded(p.text, p.typed), p.matches)
        << Narrow(p.text) << " typed as " << Narrow(p.typed);
}

TEST(TextFold, OneFormForEveryWritingOfAName) {
  const wchar_t* const games[] = {L"ゲーム", L"げーむ", L"ｹﾞｰﾑ", L"ケ\u3099ーム", L"ケ\u309Bーム"};
  for (const wchar_t* g : games) EXPECT_EQ(FoldForSearch(g), FoldForSearch(L"ゲーム")) << Narrow(g);
  EXPECT_EQ(FoldForSearch(L"ＡＢＣ－ｘｙｚ０"), L"abc-xyz0");
  EXPECT_EQ(FoldForSearch(L"｢ﾒﾓ｣､｡･"), L"「メモ」、。・");
  EXPECT_EQ(FoldForSearch(L"ハ\u309Cン"), FoldForSearch(L"パン"));
  // The wave dash of one code page is the full-width tilde of another.
  EXPECT_EQ(FoldForSearch(L"A\u301CB"), FoldForSearch(L"A\uFF5EB"));
  EXPECT_TRUE(StartsWithFolded(L"ガイド", L"か\u309B"));
  // A mark with nothing to join keeps its place.
  EXPECT_EQ(FoldForSearch(L"ﾞA"), L"\u3099a");
  EXPECT_EQ(FoldForSearch(L"ﾝﾞ"), L"ン\u3099");
}

}  // namespace
