#include "util/typed_match.h"

#include <gtest/gtest.h>

#include <string>

#include "util/text_fold.h"

namespace {

std::string Shown(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) {
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      s += buf;
    }
  }
  return s;
}

struct Case {
  const wchar_t* name;
  const wchar_t* typed;
  bool matches;
};

void ExpectAll(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c)
    EXPECT_EQ(TypedPrefix(c->typed).Matches(c->name), c->matches)
        << "name " << Shown(c->name) << ", typed " << Shown(c->typed);
}

TEST(TypedPrefix, RomajiReadsKanaInHepburnAndKunreiSpellings) {
  const Case cases[] = {
      {L"ゲーム", L"ge-mu", true},     {L"ゲーム", L"geemu", true},   {L"ゲーム", L"GEEMU", true},
      {L"げーむ", L"ge-mu", true},     {L"ｹﾞｰﾑ", L"geemu", true},     {L"メモ帳", L"memo", true},
      {L"メモ帳", L"mem", true},       {L"メモ帳", L"m", true},       {L"シール", L"shi-ru", true},
      {L"シール", L"si-ru", true},     {L"チーズ", L"chi-zu", true},  {L"チーズ", L"ti-zu", true},
      {L"ツール", L"tsu-ru", true},    {L"ツール", L"tu-ru", true},   {L"フォルダ", L"foruda", true},
      {L"ふろ", L"furo", true},        {L"ふろ", L"huro", true},      {L"じかん", L"jikan", true},
      {L"じかん", L"zikan", true},     {L"シャツ", L"shatsu", true},  {L"シャツ", L"syatu", true},
      {L"チャット", L"chatto", true},  {L"チャット", L"tyatto", true}, {L"ジャンプ", L"janpu", true},
      {L"ジャンプ", L"zyanpu", true},  {L"ジャンプ", L"jyanpu", true}, {L"ジャンプ", L"jannpu", true},
      {L"ほん", L"hon", true},         {L"ほん", L"honn", true},      {L"カンナ", L"kanna", true},
      {L"カンナ", L"kannna", true},    {L"マップ", L"mappu", true},   {L"マップ", L"map", true},
      {L"マッチ", L"macchi", true},    {L"マッチ", L"matchi", true},  {L"マッチ", L"matti", true},
      {L"マップ", L"maxtupu", true},   {L"マップ", L"maltsupu", true}, {L"ヲタ", L"wota", true},
      {L"ファイル", L"fuxairu", true}, {L"ファイル", L"fulairu", true}, {L"ファイル", L"fairu", true},
      {L"ぱーてぃー", L"pa-ti-", true}, {L"キャンプ", L"kyanpu", true}, {L"キャンプ", L"kixyanpu", true},
      {L"ガイド", L"gaido", true},     {L"カ\u3099イド", L"gaido", true}, {L"おおさか", L"oosaka", true},
      // Latin names and kana typed as kana, as before; mixed names and mixed typing.
      {L"Notepad", L"note", true},     {L"Windows メモ帳", L"windows memo", true},
      {L"ゲーム", L"げーむ", true},    {L"ゲーム", L"ge-む", true},   {L"ゲームセンター", L"ge-muse", true},
      // Kanji have no reading: they match only themselves.
      {L"メモ帳", L"memocho", false},  {L"メモ帳", L"memo帳", true},  {L"電卓", L"dentaku", false},
  };
  ExpectAll(std::begin(cases), std::end(cases));
}

TEST(TypedPrefix, SpellingsOfOtherKanaDoNotMatch) {
  const Case cases[] = {
      {L"ゲーム", L"ga", false},    {L"ガ", L"ka", false},        {L"ゲーム", L"ke", false},
      {L"ゲーム", L"gemu", false},  // the long vowel is typed, not left out
      {L"ゲーム", L"geamu", false}, {L"マップ", L"mapu", false},  {L"シャツ", L"shiatsu", false},
      {L"ジ", L"si", false},        {L"ヅ", L"tu", false},        {L"パン", L"ban", false},
      {L"カンナ", L"kana", false},  {L"ン", L"m", false},         {L"メモ", L"memos", false},
      {L"メモ", L"-", false},       {L"ツール", L"su", false},    {L"キャンプ", L"kiyanpu", false},
  };
  ExpectAll(std::begin(cases), std::end(cases));
}

TEST(TypedPrefix, HalfWidthKanaMayStillTakeItsMark) {
  const Case cases[] = {
      {L"ゲーム", L"ｹ", true},  // the mark comes as a key of its own
      {L"ゲーム", L"ｹﾞ", true},
      {L"ゲーム", L"け", false},
      {L"パン", L"ﾊ", true},
      {L"パン", L"ﾊﾞ", false},
      {L"", L"a", false},
      {L"a", L"", true},
  };
  ExpectAll(std::begin(cases), std::end(cases));
}

TEST(TypedPrefix, ALongTypedTextComparesAsFoldedText) {
  const std::wstring name = std::wstring(70, L'x') + L"ゲーム";
  EXPECT_TRUE(TypedPrefix(std::wstring(70, L'X') + L"げ").Matches(name));
  EXPECT_FALSE(TypedPrefix(std::wstring(71, L'x')).Matches(name));
}

TEST(FoldedReader, GivesWhatFoldForSearchGives) {
  for (const wchar_t* text : {L"ｹﾞｰﾑ", L"カ\u3099イド", L"ﾞA", L"ﾝﾞ", L"ＡＢＣ－ｘｙｚ０", L"ｶﾞﾞ", L"", L"ﾊﾟﾝﾊﾞ", L"げーむ"}) {
    FoldedReader reader(text);
    std::wstring read;
    for (wchar_t c; reader.Next(c);) read.push_back(c);
    EXPECT_EQ(read, FoldForSearch(text)) << Shown(text);
  }
}

}  // namespace
