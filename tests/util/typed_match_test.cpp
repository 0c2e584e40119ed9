/*
 * Tests TypedPrefix, which matches what a user types (Latin letters, kana or romaji) against the
 * start of a name. It also tests NameKey, which holds a name's folded text and the offsets where
 * its words start. ExpectAll runs each case two ways: through Matches on the raw name and through
 * Tier on a prepared NameKey, where only kStart counts as a match. The two routes must therefore
 * agree. Further tests cover word splitting, word-start, initials and target-name tiers, and a
 * FoldedReader that must yield exactly what FoldForSearch gives.
 */
#include "util/typed_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Both ways of matching a name's start agree: read from the name as it is, and prepared.
void ExpectAll(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    // One TypedPrefix serves both checks, so both routes see the same prepared typed text.
    const TypedPrefix typed(c->typed);
    EXPECT_EQ(typed.Matches(c->name), c->matches) << "name " << Shown(c->name) << ", typed " << Shown(c->typed);
    // A word-start or initials hit counts as no match here. Only a hit from the name's first
    // character agrees with Matches.
    EXPECT_EQ(typed.Tier(NameKey(c->name)) == MatchTier::kStart, c->matches)
        << "prepared name " << Shown(c->name) << ", typed " << Shown(c->typed);
  }
}

TEST(TypedPrefix, RomajiReadsKanaInHepburnAndKunreiSpellings) {
  // Typed text may stop partway through a kana's spelling. For example, "mem" matches メモ帳 because
  // it is a prefix of "memo", and "map" matches マップ as a prefix of "mappu", where ッ doubles the p.
  // ー is accepted as "-" or as a repeat of the vowel, as in "ge-mu" and "geemu".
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
  // Every case here must hold on both routes.
  ExpectAll(std::begin(cases), std::end(cases));
}

TEST(TypedPrefix, SpellingsOfOtherKanaDoNotMatch) {
  // Near spellings must fail. "gemu" fails because ー must be typed. "kana" fails for カンナ because ン
  // needs its own n before ナ. "m" is not an accepted spelling of ン, so that case fails.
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

TEST(TypedPrefix, RomajiAsPeopleTypeIt) {
  // Small vowels may be typed as their big forms, so "shieru" matches シェル. An apostrophe after n
  // marks the syllable break, as in "kin'you", and both "kin'you" and "kinyou" match キンヨウ.
  const Case cases[] = {
      // Small vowels read as their big forms too.
      {L"ウィンドウ", L"uindou", true},   {L"ウィンドウ", L"windou", true},  {L"ファイル", L"fuairu", true},
      {L"ティション", L"teishon", true},  {L"ティション", L"tishon", true},  {L"ティション", L"thishon", true},
      {L"シェル", L"shieru", true},       {L"シェル", L"sheru", true},      {L"シェル", L"syeru", true},
      {L"ジェル", L"jieru", true},        {L"ジェル", L"zyeru", true},      {L"チェック", L"chiekku", true},
      {L"チェック", L"tyekku", true},     {L"オブジェクト", L"obujiekuto", true},
      // Hepburn's apostrophe, and the lone n that romanisation tools write before a vowel.
      {L"キンヨウ", L"kin'you", true},     {L"キンヨウ", L"kinyou", true},    {L"シンヤ", L"shin'ya", true},
      {L"コンニチハ", L"kon'nichiha", true},
      // The IME spellings of foreign sounds.
      {L"フュージョン", L"fyu-jon", true}, {L"フュージョン", L"fyuujon", true}, {L"クォーツ", L"kwo-tsu", true},
      {L"クォーツ", L"quo-tsu", true},     {L"クァ", L"qa", true},          {L"グァバ", L"gwaba", true},
      {L"ツィ", L"tsi", true},            {L"スィ", L"swi", true},          {L"テュ", L"thu", true},
      {L"デュ", L"dhu", true},            {L"ディ", L"dhi", true},          {L"ヴュ", L"vyu", true},
      {L"ヴォ", L"vo", true},             {L"ウォ", L"who", true},          {L"ツォ", L"tso", true},
      // ヵ and ヶ, the iteration marks, and a run of ー.
      {L"ヵ", L"ka", true},               {L"ヶ", L"ke", true},             {L"イッヵゲツ", L"ikkagetsu", true},
      {L"いすゞ", L"isuzu", true},         {L"こゝろ", L"kokoro", true},      {L"ハヽ", L"haha", true},
      {L"ミスヾ", L"misuzu", true},        {L"カーー", L"kaaa", true},        {L"カーード", L"ka-do", true},
      {L"カーード", L"kaado", true},       {L"カーード", L"kaaado", true},    {L"カーード", L"ka--do", true},
  };
  // Both routes again, for the looser spellings above.
  ExpectAll(std::begin(cases), std::end(cases));
}

TEST(TypedPrefix, TheAddedSpellingsMatchNoOtherKana) {
  // The added spellings must not widen into other kana. For example, "kado" fails for カーード because
  // the run of ー needs at least one typed long vowel. The last row matches because "qu" is still a
  // prefix of "quo".
  const Case cases[] = {
      {L"ゲーム", L"ga", false},     {L"ガ", L"ka", false},          {L"ヶ", L"ge", false},
      {L"ヵ", L"ga", false},         {L"シェル", L"shiru", false},   {L"ファイル", L"hairu", false},
      {L"キャンプ", L"kiyanpu", false},  // only the small vowels are read as big ones
      {L"カン", L"ka'", false},      {L"カンア", L"kan''", false},    {L"こゝろ", L"kogoro", false},
      {L"いすゞ", L"isusu", false},  {L"カーード", L"kado", false},  {L"ウォ", L"wha", false},
      {L"ツィ", L"tsu-", false},     {L"クォ", L"qu", true},  // on its way to quo
  };
  ExpectAll(std::begin(cases), std::end(cases));
}

TEST(NameKey, WordsBreakAtBlanksSignsBracketsCaseChangesAndScriptRuns) {
  // The expected words are given in folded form, without the separators that follow them.
  struct Row {
    const wchar_t* name;
    std::vector<std::wstring> words;  // folded
  } const rows[] = {
      {L"Visual Studio Code", {L"visual", L"studio", L"code"}},
      {L"PowerShell", {L"power", L"shell"}},
      {L"7-Zip_File.Manager", {L"7", L"zip", L"file", L"manager"}},
      {L"Acrobat (x64) [Beta]", {L"acrobat", L"x64", L"beta"}},
      {L"Office「ツール」", {L"office", L"ツール"}},
      {L"Windowsメモ帳", {L"windows", L"メモ", L"帳"}},
      {L"ｹﾞｰﾑセンター", {L"ゲームセンター"}},  // kana of both widths are one run
      {L"HTMLEditor", {L"htmleditor"}},         // an upper-case run is one word
      {L"ファイル・マネージャー", {L"ファイル", L"マネージャー"}},
      {L"  ", {}},
  };
  // Rebuilds each word from the offsets. Word i runs from its offset to the next word's offset, or
  // to the end of the folded text for the last word. Trailing separators are then trimmed, because
  // the folded text keeps them between words. For example, "7-Zip_File.Manager" gives "7-", which
  // is trimmed to "7". The blank name "  " is expected to have no word offsets at all.
  for (const auto& row : rows) {
    const NameKey key(row.name);
    std::vector<std::wstring> words;
    const std::wstring_view folded = key.Folded();
    for (size_t i = 0; i < key.Words().size(); ++i) {
      const size_t at = key.Words()[i];
      size_t end = i + 1 < key.Words().size() ? key.Words()[i + 1] : folded.size();
      std::wstring word(folded.substr(at, end - at));
      while (!word.empty() && std::wstring(L" -_.()[]「」・").find(word.back()) != std::wstring::npos) word.pop_back();
      words.push_back(word);
    }
    EXPECT_EQ(words, row.words) << Shown(row.name);
  }
}

// An empty target stands for a name without one. Initials must come from consecutive words, but
// they may start at any word. So "sc" matches Visual Studio Code and "vc" does not. ゲームセンター is one
// kana run, so "senta" starts no word there. A target such as "win-calc" is split into words too,
// so "calc" is a word start.
TEST(TypedPrefix, TiersStartWordStartInitials) {
  struct Row {
    const wchar_t* name;
    const wchar_t* target;
    const wchar_t* typed;
    MatchTier tier;
  } const rows[] = {
      {L"Visual Studio Code", L"", L"visual", MatchTier::kStart},
      {L"Visual Studio Code", L"", L"studio", MatchTier::kWordStart},
      {L"Visual Studio Code", L"", L"CODE", MatchTier::kWordStart},
      {L"Visual Studio Code", L"", L"studio code", MatchTier::kWordStart},
      {L"Visual Studio Code", L"", L"vsc", MatchTier::kInitials},
      {L"Visual Studio Code", L"", L"vs", MatchTier::kInitials},
      {L"Visual Studio Code", L"", L"sc", MatchTier::kInitials},
      {L"Visual Studio Code", L"", L"vc", MatchTier::kNone},  // not consecutive
      {L"Visual Studio Code", L"", L"vscx", MatchTier::kNone},
      {L"Visual Studio Code", L"", L"tudio", MatchTier::kNone},
      {L"PowerShell", L"", L"shell", MatchTier::kWordStart},
      {L"PowerShell", L"", L"ps", MatchTier::kInitials},
      {L"Google Chrome", L"", L"gc", MatchTier::kInitials},
      {L"7-Zip File Manager", L"", L"zip", MatchTier::kWordStart},
      {L"Acrobat (x64)", L"", L"x6", MatchTier::kWordStart},
      {L"Windowsメモ帳", L"", L"memo", MatchTier::kWordStart},
      {L"Windowsメモ帳", L"", L"帳", MatchTier::kWordStart},
      {L"Windowsメモ帳", L"", L"wm", MatchTier::kInitials},  // メ by its reading
      {L"ゲーム センター", L"", L"senta", MatchTier::kWordStart},
      {L"ゲーム センター", L"", L"gs", MatchTier::kInitials},
      {L"ゲームセンター", L"", L"senta", MatchTier::kNone},  // one kana run, one word
      {L"電卓", L"", L"dentaku", MatchTier::kNone},
      // A shortcut's target name counts as a word start, whatever its script.
      {L"電卓", L"calc", L"calc", MatchTier::kWordStart},
      {L"電卓", L"calc", L"電", MatchTier::kStart},
      {L"電卓", L"win-calc", L"calc", MatchTier::kWordStart},
      {L"電卓", L"calc", L"dc", MatchTier::kNone},  // initials are the shown name's alone
  };
  // The NameKey is built from both the shown name and the target, and the typed text is graded
  // against it.
  for (const auto& row : rows)
    EXPECT_EQ(TypedPrefix(row.typed).Tier(NameKey(row.name, row.target)), row.tier)
        << Shown(row.name) << " / " << Shown(row.target) << ", typed " << Shown(row.typed);
}

// A half-width kana at the end of the typed text also matches its voiced forms, because the mark
// arrives as a separate key. ﾊﾞ is complete, so it cannot become パ. An empty name matches nothing,
// and empty typing matches any name.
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

// Seventy upper-case Xs followed by げ still match through case and kana folding. Seventy-one xs
// fail because the name's seventy-first character is ゲ.
TEST(TypedPrefix, ALongTypedTextComparesAsFoldedText) {
  const std::wstring name = std::wstring(70, L'x') + L"ゲーム";
  EXPECT_TRUE(TypedPrefix(std::wstring(70, L'X') + L"げ").Matches(name));
  EXPECT_FALSE(TypedPrefix(std::wstring(71, L'x')).Matches(name));
}

TEST(FoldedReader, GivesWhatFoldForSearchGives) {
  // The texts include doubled marks (ｶﾞﾞ), a mark with nothing before it (ﾞA), mixed marks (ﾊﾟﾝﾊﾞ)
  // and the empty text, so the reader's joining of marks must equal FoldForSearch's in each of
  // these cases.
  for (const wchar_t* text : {L"ｹﾞｰﾑ", L"カ\u3099イド", L"ﾞA", L"ﾝﾞ", L"ＡＢＣ－ｘｙｚ０", L"ｶﾞﾞ", L"", L"ﾊﾟﾝﾊﾞ", L"げーむ"}) {
    FoldedReader reader(text);
    std::wstring read;
    // Next fills c and returns true until the text is used up, so the loop collects the whole
    // folded text.
    for (wchar_t c; reader.Next(c);) read.push_back(c);
    EXPECT_EQ(read, FoldForSearch(text)) << Shown(text);
  }
}

}  // namespace
