/*
 * Checks the text helpers: splitting a path into parts, trailing separators, folder checks on
 * disk, case-blind search, quoting, splitting at spaces or CRLF, reading rectangles and points,
 * formatting reals, converting code page 932 and trimming zeros. Most cases run as parameterised
 * tables, one instance per row, so each failing row reports on its own. The folder checks share a
 * fixture that builds a small tree with Japanese names.
 */
#include "util/value_text.h"
#include "util/path_parts.h"
#include "util/text_encoding.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_tree.h"

namespace {

using Texts = std::vector<std::wstring>;
// Copies of the placeholders that the part functions return for a path without a separator.
const std::wstring kName = kNoName;
const std::wstring kTitle = kNoTitle;

// ---- name, title, extension and folder ----

struct PartsCase {
  std::wstring path, name, title, extension, folder;
};

class PlaceholderPathPartsTable : public testing::TestWithParam<PartsCase> {};

TEST_P(PlaceholderPathPartsTable, TakesThePathApart) {
  const PartsCase& c = GetParam();
  SCOPED_TRACE(testing::PrintToString(c.path));
  EXPECT_EQ(NamePart(c.path), c.name);
  EXPECT_EQ(TitlePart(c.path), c.title);
  EXPECT_EQ(ExtensionPart(c.path), c.extension);
  EXPECT_EQ(FolderPart(c.path), c.folder);
}

// Worked rows: "archive.tar.gz" splits at the last dot into title "archive.tar" and extension
// "gz". ".profile" has an empty title. A path with no separator gives back the placeholders, with
// "\\" as its folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceholderPathPartsTable,
    testing::Values(
        // Without a separator the placeholders come back, which callers test for.
        PartsCase{L"notepad.exe", kName, kTitle, kName, L"\\"}, PartsCase{L"", kName, kTitle, kName, L"\\"},
        PartsCase{L"C:\\dir\\", L"", kTitle, L"", L"C:\\dir"}, PartsCase{L"C:\\dir\\ ", L" ", kTitle, L" ", L"C:\\dir"},
        // The last backslash wins over a later slash.
        PartsCase{L"a\\b/c", L"b/c", L"b/c", L"", L"a"},
        PartsCase{L"C:/dir/readme", L"readme", L"readme", L"", L"C:/dir"},
        PartsCase{L"C:\\dir\\archive.tar.gz", L"archive.tar.gz", L"archive.tar", L"gz", L"C:\\dir"},
        PartsCase{L"C:\\dir\\.profile", L".profile", L"", L"profile", L"C:\\dir"},
        PartsCase{L"C:\\データ\\設定.ini", L"設定.ini", L"設定", L"ini", L"C:\\データ"}));

struct SeparatorCase {
  std::wstring text;
  bool ends;
  std::wstring stripped;
};

class SeparatorTable : public testing::TestWithParam<SeparatorCase> {};

// Only one separator goes, so "a\\\\" becomes "a\\".
TEST_P(SeparatorTable, SeesAndStripsOneTrailingSeparator) {
  const SeparatorCase& c = GetParam();
  EXPECT_EQ(EndsWithSeparator(c.text), c.ends) << testing::PrintToString(c.text);
  EXPECT_EQ(StripSeparator(c.text), c.stripped);
}

INSTANTIATE_TEST_SUITE_P(Cases, SeparatorTable,
                         testing::Values(SeparatorCase{L"", false, L""}, SeparatorCase{L"abc", false, L"abc"},
                                         SeparatorCase{L"C:\\dir\\", true, L"C:\\dir"},
                                         SeparatorCase{L"a/", true, L"a"}, SeparatorCase{L"a\\\\", true, L"a\\"},
                                         SeparatorCase{L"データ\\", true, L"データ"}));

// ---- folders on disk ----

class FolderFixture : public testing::Test {
 protected:
  // Makes one empty folder, one with a subfolder and one empty file, all in the fixture's own
  // tree.
  void SetUp() override {
    tree_.Folder(L"空のフォルダ");
    tree_.Folder(L"with_sub\\inner");
    tree_.File(L"ファイル.txt", "");
  }

  testing_support::TempTree tree_;
  // Initialised after tree_, because members are built in declaration order.
  const std::wstring root_ = tree_.Root();
};

TEST_F(FolderFixture, FolderExistsOnlyForFolders) {
  EXPECT_TRUE(FolderExists(root_));
  EXPECT_TRUE(FolderExists(root_ + L"\\"));
  // Slashes and a trailing separator are accepted.
  EXPECT_TRUE(FolderExists(root_ + L"/空のフォルダ/"));
  EXPECT_FALSE(FolderExists(root_ + L"\\ファイル.txt"));
  EXPECT_FALSE(FolderExists(root_ + L"\\missing\\"));
}

TEST_F(FolderFixture, GetPathAttributesGivesTheDirectoryBitOrZero) {
  EXPECT_NE(GetPathAttributes(root_ + L"\\空のフォルダ\\") & FILE_ATTRIBUTE_DIRECTORY, 0u);
  const DWORD file = GetPathAttributes(root_ + L"\\ファイル.txt");
  EXPECT_NE(file, 0u);
  EXPECT_EQ(file & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // A missing path gives 0, not INVALID_FILE_ATTRIBUTES.
  EXPECT_EQ(GetPathAttributes(root_ + L"\\missing.txt"), 0u);
}

TEST_F(FolderFixture, FolderIsEmptyCountsFilesAndSubFolders) {
  EXPECT_TRUE(FolderIsEmpty(root_ + L"\\空のフォルダ"));
  EXPECT_TRUE(FolderIsEmpty(root_ + L"\\空のフォルダ\\"));
  EXPECT_FALSE(FolderIsEmpty(root_));
  EXPECT_FALSE(FolderIsEmpty(root_ + L"\\with_sub\\"));
  // A missing folder counts as empty.
  EXPECT_TRUE(FolderIsEmpty(root_ + L"\\missing"));
}

// ---- texts and values ----

TEST(IndexOfNoCase, TriesTheExactTextFirst) {
  // A match that differs only in case is found when no exact one exists.
  EXPECT_EQ(IndexOfNoCase(L"Hello World", L"World"), 6);
  EXPECT_EQ(IndexOfNoCase(L"Hello World", L"world"), 6);
  // The exact "x" at 3 wins over the "X" at 1, so the case-blind search runs only after an exact
  // one fails.
  EXPECT_EQ(IndexOfNoCase(L"aXbx", L"x"), 3);  // exact, though "X" comes earlier
  EXPECT_EQ(IndexOfNoCase(L"abc", L""), 0);
  EXPECT_EQ(IndexOfNoCase(L"abc", L"x"), -1);
  // Only ASCII letters fold, so "Ä" and "ä" differ.
  EXPECT_EQ(IndexOfNoCase(L"Ä", L"ä"), -1);
  // Index 7 counts wide characters: "C:\\", three katakana and a backslash take positions 0 to 6.
  EXPECT_EQ(IndexOfNoCase(L"C:\\データ\\SETUP.exe", L"setup"), 7);
}

struct QuoteCase {
  std::wstring text, quoted;
};

class QuoteTable : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteTable, QuotesWhenNeededAndReadsBack) {
  const QuoteCase& c = GetParam();
  EXPECT_EQ(QuoteValue(c.text), c.quoted);
  EXPECT_EQ(UnquoteValue(QuoteValue(c.text)), c.text);
}

// A space, comma or tab makes a value quoted; an empty value stays empty.
INSTANTIATE_TEST_SUITE_P(Cases, QuoteTable,
                         testing::Values(QuoteCase{L"a b", L"\"a b\""}, QuoteCase{L"a,b", L"\"a,b\""},
                                         QuoteCase{L"a\tb", L"\"a\tb\""}, QuoteCase{L"ab", L"ab"},
                                         QuoteCase{L"", L""}, QuoteCase{L"設定 値", L"\"設定 値\""}));

TEST(UnquoteValue, RemovesOnlyAMatchingPairOfQuotes) {
  EXPECT_EQ(UnquoteValue(L"'x y'"), L"x y");
  EXPECT_EQ(UnquoteValue(L"\"\""), L"");
  // A lone quote is not a pair, so it stays.
  EXPECT_EQ(UnquoteValue(L"\""), L"\"");
  EXPECT_EQ(UnquoteValue(L"\"a'"), L"\"a'");
  EXPECT_EQ(UnquoteValue(L"xax"), L"xax");
  // Only the outer pair goes, leaving the inner quotes.
  EXPECT_EQ(UnquoteValue(L"\"\"a\"\""), L"\"a\"");
}

struct SpacesCase {
  std::wstring text;
  Texts pieces;
};

class SplitAtSpacesTable : public testing::TestWithParam<SpacesCase> {};

TEST_P(SplitAtSpacesTable, Splits) { EXPECT_EQ(SplitAtSpaces(GetParam().text), GetParam().pieces); }

// Every single space splits, so two spaces give an empty piece, and empty text gives one empty
// piece.
INSTANTIATE_TEST_SUITE_P(Cases, SplitAtSpacesTable,
                         testing::Values(SpacesCase{L"10 20 30", {L"10", L"20", L"30"}},
                                         SpacesCase{L"a  b", {L"a", L"", L"b"}}, SpacesCase{L"", {L""}},
                                         SpacesCase{L"a ", {L"a", L""}}, SpacesCase{L"設定 値", {L"設定", L"値"}}));

struct LtrbCase {
  std::wstring text;
  RECT rect;
};

class ParseLTRBTable : public testing::TestWithParam<LtrbCase> {};

TEST_P(ParseLTRBTable, ReadsUpToFourNumbers) {
  const LtrbCase& c = GetParam();
  // Surrounding quotes are removed first. Missing numbers read as 0, and numbers past the fourth
  // are ignored.
  const RECT r = ParseLTRB(c.text);
  EXPECT_EQ((std::vector<long>{r.left, r.top, r.right, r.bottom}),
            (std::vector<long>{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}))
      << testing::PrintToString(c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseLTRBTable,
                         testing::Values(LtrbCase{L"10 20 30", {10, 20, 30, 0}},
                                         LtrbCase{L"\"10 20 30\"", {10, 20, 30, 0}},
                                         LtrbCase{L"\"-5 0 1920 1080\"", {-5, 0, 1920, 1080}},
                                         LtrbCase{L"1 2 3 4 5", {1, 2, 3, 4}}, LtrbCase{L"1  3", {1, 0, 3, 0}},
                                         LtrbCase{L"", {0, 0, 0, 0}}));

TEST(ParseXY, ReadsTwoNumbers) {
  // Reads two numbers the same way; a missing y reads as 0.
  const POINT a = ParseXY(L"\"-3 4\"");
  EXPECT_EQ(a.x, -3);
  EXPECT_EQ(a.y, 4);
  const POINT b = ParseXY(L"7");
  EXPECT_EQ(b.x, 7);
  EXPECT_EQ(b.y, 0);
}

struct CrLfCase {
  std::wstring text;
  Texts pieces;
};

class SplitCrLfTable : public testing::TestWithParam<CrLfCase> {};

TEST_P(SplitCrLfTable, Splits) { EXPECT_EQ(SplitCrLfArray(GetParam().text), GetParam().pieces); }

// Only the CRLF pair splits, so a lone LF or CR stays in its piece. One trailing CRLF adds no
// empty piece, and empty text gives no pieces, but "\r\n" alone gives one empty piece.
INSTANTIATE_TEST_SUITE_P(Cases, SplitCrLfTable,
                         testing::Values(CrLfCase{L"a\r\nb", {L"a", L"b"}}, CrLfCase{L"a\r\nb\r\n", {L"a", L"b"}},
                                         CrLfCase{L"a\r\n\r\nb", {L"a", L"", L"b"}}, CrLfCase{L"", {}},
                                         CrLfCase{L"\r\n", {L""}}, CrLfCase{L"a\nb\rc", {L"a\nb\rc"}},
                                         CrLfCase{L"一行目\r\n二行目", {L"一行目", L"二行目"}}));

TEST(FormatReal, WritesTwentySignificantDigits) {
  EXPECT_EQ(FormatReal(0.5), L"0.5");
  EXPECT_EQ(FormatReal(-2.25), L"-2.25");
  EXPECT_EQ(FormatReal(100), L"100");
  // 0.1 has no exact binary value, so 20 digits show its stored error: "10000000000000000555" is
  // 20 significant digits. Results such as "0.5" show that trailing zeros are dropped.
  EXPECT_EQ(FormatReal(0.1), L"0.10000000000000000555");
  // Twenty digits are enough for wcstod to read back the same double.
  for (double v : {0.1, 1.0 / 3.0, 12345.678901234567}) EXPECT_EQ(std::wcstod(FormatReal(v).c_str(), nullptr), v);
}

TEST(FromShiftJis, ConvertsCodePage932UpToTheFirstZero) {
  EXPECT_EQ(FromShiftJis("\x93\xfa\x96\x7b\x8c\xea"), L"日本語");
  EXPECT_EQ(FromShiftJis("abc \xb1\xb2"), L"abc ｱｲ");  // half-width katakana are single bytes
  // The string's length covers "cd", but conversion stops at the zero byte.
  EXPECT_EQ(FromShiftJis(std::string("ab\0cd", 5)), L"ab");
  EXPECT_EQ(FromShiftJis(""), L"");
}

struct TrimCase {
  std::wstring text, trimmed;
};

class TrimZerosTable : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimZerosTable, Trims) { EXPECT_EQ(TrimZeros(GetParam().text), GetParam().trimmed); }

// Zeros are trimmed only after a dot in plain digits, so "10.0" keeps the zero before its dot. An
// exponent, a letter or a space leaves the text as it is.
INSTANTIATE_TEST_SUITE_P(Cases, TrimZerosTable,
                         testing::Values(TrimCase{L"1.500", L"1.5"}, TrimCase{L"2.000", L"2"},
                                         TrimCase{L"10.0", L"10"}, TrimCase{L"0.0", L"0"},
                                         TrimCase{L"1.05", L"1.05"}, TrimCase{L"100", L"100"},
                                         TrimCase{L"1.5e10", L"1.5e10"}, TrimCase{L"1.50E10", L"1.50E10"},
                                         TrimCase{L"1.50x", L"1.50x"}, TrimCase{L"1.0 0", L"1.0 0"}));

TEST(VersionDots, DropsSpacesAndTurnsCommasIntoDots) {
  EXPECT_EQ(VersionDots(L"1, 0, 2, 7"), L"1.0.2.7");
  // Spaces are dropped anywhere, including around commas.
  EXPECT_EQ(VersionDots(L" 3 ,4 "), L"3.4");
  EXPECT_EQ(VersionDots(L"1.2.3"), L"1.2.3");
}

}  // namespace
