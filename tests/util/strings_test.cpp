/*
 * Checks the text and path helpers: splitting and joining, separator normalization, case folding
 * and search that ignore only ASCII case, taking paths apart, finding roots, shortening paths, and
 * remembering roots that could not be reached. Most checks are tables, with one case struct
 * feeding one parameterized test so that each row runs and fails on its own. The reachability
 * tests start from a fresh process state, a fake clock and FakeRoots as the existence test, so
 * every probe and every printed "reg" or "free" line can be counted exactly.
 */
#include "util/strings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "scoped_override.h"

namespace {

using Texts = std::vector<std::wstring>;

// ---- SplitText and String_Join ----

struct SplitCase {
  std::wstring text;
  // When true, the whole separators string is one separator that must appear in full; when false,
  // each of its characters is a separator on its own.
  bool whole;
  std::wstring separators;
  // A trailing separator gives no empty last piece (a,b, gives two), while a doubled separator
  // inside the text gives an empty piece.
  Texts expected;
};

class SplitTextTable : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTextTable, GivesThePieces) {
  const SplitCase& c = GetParam();
  // The table rows carry no names, so the input text is printed to tell which row failed.
  EXPECT_EQ(SplitText(c.text, c.whole, c.separators), c.expected) << "text: " << testing::PrintToString(c.text);
}

// Each SplitCase runs as its own instance of GivesThePieces.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTextTable,
    testing::Values(
        SplitCase{L"", false, L",", {}}, SplitCase{L"a", false, L",", {L"a"}},
        SplitCase{L",a", false, L",", {L"", L"a"}}, SplitCase{L"a,,b", false, L",", {L"a", L"", L"b"}},
        SplitCase{L"a,b,", false, L",", {L"a", L"b"}}, SplitCase{L"a;b,c", false, L",;", {L"a", L"b", L"c"}},
        // Quotes protect separators and stay in the piece, at the start or further on.
        SplitCase{L"\"x,y\",z", false, L",", {L"\"x,y\"", L"z"}},
        SplitCase{L"'x,y',z", false, L",", {L"'x,y'", L"z"}},
        SplitCase{L"a,\"x,y\"", false, L",", {L"a", L"\"x,y\""}},
        // An unclosed quote keeps the rest whole.
        SplitCase{L"\"x,y,z", false, L",", {L"\"x,y,z"}}, SplitCase{L"a,'b,c", false, L",", {L"a", L"'b,c"}},
        // Whole-separator mode.
        SplitCase{L"a\r\nb\r\n", true, L"\r\n", {L"a", L"b"}}, SplitCase{L"a,;b;c", true, L",;", {L"a", L"b;c"}},
        // In whole-separator mode only the whole separator ends a piece, quoted or not: no
        // character after a quote is dropped and a quotation mark never joins pieces.
        SplitCase{L"\"a\"\nbc\r\n", true, L"\r\n", {L"\"a\"\nbc"}},
        SplitCase{L"\"a\"\r\nbc\r\n", true, L"\r\n", {L"\"a\"", L"bc"}},
        SplitCase{L"\"a\r\nb\"\r\nc", true, L"\r\n", {L"\"a", L"b\"", L"c"}},
        SplitCase{L"'s\r\nx\r\n'y\r\n", true, L"\r\n", {L"'s", L"x", L"'y"}},
        SplitCase{L"\"x\",", true, L",;", {L"\"x\","}}, SplitCase{L"\"x\";y,;z", true, L",;", {L"\"x\";y", L"z"}},
        // An empty separator splits nothing (and must not loop).
        SplitCase{L"abc", true, L"", {L"abc"}}, SplitCase{L"abc", false, L"", {L"abc"}},
        SplitCase{L"データ,設定", false, L",", {L"データ", L"設定"}}));

TEST(String_Join, PutsTheSeparatorBetweenElementsOnly) {
  EXPECT_EQ(String_Join({}, L", "), L"");
  EXPECT_EQ(String_Join({L"a"}, L", "), L"a");
  // An empty element still gets a separator on each side, so joining never drops an element.
  EXPECT_EQ(String_Join({L"a", L"", L"b"}, L", "), L"a, , b");
}

TEST(String_Join, LongListsWithTheProgressReporterAndSplitBack) {
  Texts list;
  // The items are not ASCII, so a whole-separator split on wide text must give back exactly this
  // list.
  for (int i = 0; i < 25; ++i) list.push_back(L"項目" + std::to_wstring(i));
  const std::wstring joined = String_Join(list, L"\r\n");
  // Each of the first two items is 3 characters plus 2 for \r\n, so the first 10 characters hold
  // exactly two items.
  EXPECT_EQ(joined.substr(0, 10), L"項目0\r\n項目1\r\n");
  EXPECT_EQ(SplitText(joined, true, L"\r\n"), list);
}

// ---- NormalizeSeparators ----

struct NormalizeCase {
  std::wstring path;
  // The character that every slash and backslash outside quotes becomes.
  wchar_t separator;
  std::wstring expected;
};

class NormalizeSeparatorsTable : public testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeSeparatorsTable, Normalizes) {
  const NormalizeCase& c = GetParam();
  EXPECT_EQ(NormalizeSeparators(c.path, c.separator), c.expected) << testing::PrintToString(c.path);
}

// A leading double separator, the start of a server path, is kept; doubled separators inside the
// drive paths collapse; a trailing one is dropped; and text inside quotes keeps its own
// separators.
INSTANTIATE_TEST_SUITE_P(Cases, NormalizeSeparatorsTable,
                         testing::Values(NormalizeCase{L"//server/share/", L'\\', L"\\\\server\\share"},
                                         NormalizeCase{L"a\\b\\\\c\\", L'\\', L"a\\b\\c"},
                                         NormalizeCase{L"a\\\\b", L'\\', L"a\\\\b"},
                                         NormalizeCase{L"C:/dir//sub/", L'\\', L"C:\\dir\\sub"},
                                         NormalizeCase{L"C:\\dir\\sub\\", L'/', L"C:/dir/sub"},
                                         NormalizeCase{L"\"a\\b\"\\c", L'/', L"\"a\\b\"/c"},
                                         NormalizeCase{L"", L'\\', L""},
                                         NormalizeCase{L"C:\\データ//設定/", L'\\', L"C:\\データ\\設定"}));

// ---- case ----

TEST(ToLowerCase, FoldsOnlyAsciiCapitals) {
  EXPECT_EQ(ToLowerCase(L"ABC xyz-Q09"), L"abc xyz-q09");
  // Accented and fullwidth capitals are left alone: only A to Z are lowered.
  EXPECT_EQ(ToLowerCase(L"ÄÖ ＡＢ データ"), L"ÄÖ ＡＢ データ");
}

TEST(EqualsNoCase, ComparesWithoutAsciiCase) {
  EXPECT_TRUE(EqualsNoCase(L"Abc", L"aBC"));
  EXPECT_TRUE(EqualsNoCase(L"", L""));
  EXPECT_TRUE(EqualsNoCase(L"設定.INI", L"設定.ini"));
  EXPECT_FALSE(EqualsNoCase(L"abc", L"abcd"));
  EXPECT_FALSE(EqualsNoCase(L"abc", L"abd"));
  // Ä and ä differ because only ASCII letters are folded.
  EXPECT_FALSE(EqualsNoCase(L"Ä", L"ä"));
}

struct FindCase {
  std::wstring text, pattern;
  // start is where the search begins; expected is the index found, or npos.
  size_t start, expected;
};

class FindNoCaseTable : public testing::TestWithParam<FindCase> {};

TEST_P(FindNoCaseTable, Finds) {
  const FindCase& c = GetParam();
  EXPECT_EQ(FindNoCase(c.text, c.pattern, c.start), c.expected)
      << testing::PrintToString(c.text) << " / " << testing::PrintToString(c.pattern) << " from " << c.start;
}

// A short name for the no-match result, to keep the table rows readable.
constexpr size_t npos = std::wstring::npos;

// In the last row the name starts at 7: C, colon, backslash, three kana, backslash. An empty
// pattern is found at the start itself, and a start past the end gives npos.
INSTANTIATE_TEST_SUITE_P(Cases, FindNoCaseTable,
                         testing::Values(
                             // An exact match further on wins over an earlier one that differs in case.
                             FindCase{L"Abc abc", L"abc", 0, 4}, FindCase{L"xABC", L"abc", 0, 1},
                             FindCase{L"xABC", L"abc", 2, npos}, FindCase{L"aXbx", L"X", 2, 3},
                             FindCase{L"abc", L"", 1, 1}, FindCase{L"ab", L"abc", 0, npos},
                             FindCase{L"abc", L"b", 5, npos}, FindCase{L"C:\\データ\\Setup.EXE", L"setup.exe", 0, 7}));

// ---- path parts ----

struct PartsCase {
  // Each field holds the expected result of one helper for the same path, in the order
  // TakesThePathApart checks them.
  std::wstring path, name, title, extension, folder, without_extension;
};

class PathPartsTable : public testing::TestWithParam<PartsCase> {};

TEST_P(PathPartsTable, TakesThePathApart) {
  const PartsCase& c = GetParam();
  SCOPED_TRACE(testing::PrintToString(c.path));
  EXPECT_EQ(FileNamePart(c.path), c.name);
  EXPECT_EQ(FileTitle(c.path), c.title);
  EXPECT_EQ(FileExtension(c.path), c.extension);
  EXPECT_EQ(FolderPart(c.path), c.folder);
  EXPECT_EQ(PathWithoutExtension(c.path), c.without_extension);
}

// Apart from the bare name x.txt, without_extension is always the folder, a backslash and the
// title. A name holding ? or only a space gives an empty title and extension.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathPartsTable,
    testing::Values(
        PartsCase{L"C:\\dir\\archive.tar.gz", L"archive.tar.gz", L"archive.tar", L"gz", L"C:\\dir", L"C:\\dir\\archive.tar"},
        PartsCase{L"C:\\dir\\", L"", L"", L"", L"C:\\dir", L"C:\\dir\\"},
        PartsCase{L"x.txt", L"x.txt", L"x", L"txt", L"\\", L"\\x"},
        PartsCase{L"C:\\x", L"x", L"x", L"", L"C:", L"C:\\x"},
        // The last backslash wins over a later slash; slashes count only without backslashes.
        PartsCase{L"a\\b/c.d", L"b/c.d", L"b/c", L"d", L"a", L"a\\b/c"},
        PartsCase{L"a/b/c.d", L"c.d", L"c", L"d", L"a/b", L"a/b\\c"},
        PartsCase{L"C:\\dir\\a?.txt", L"a?.txt", L"", L"", L"C:\\dir", L"C:\\dir\\"},
        PartsCase{L"C:\\dir\\ ", L" ", L"", L"", L"C:\\dir", L"C:\\dir\\"},
        PartsCase{L"C:\\データ\\設定.ini", L"設定.ini", L"設定", L"ini", L"C:\\データ", L"C:\\データ\\設定"}));

TEST(WithTrailingSeparator, PutsABackslashOnlyWhereNoSeparatorEnds) {
  struct Case {
    const wchar_t* path;
    const wchar_t* stays_empty;
    const wchar_t* gets_one;
    const wchar_t* backslash_only;  // empty stays empty; only a backslash counts as an ending
  };
  // Each row gives the expected result of one call form, column by column, in the order the loop
  // below checks them.
  const Case cases[] = {
      {L"", L"", L"\\", L""},  // whether an empty path becomes the root
      {L"C:\\x", L"C:\\x\\", L"C:\\x\\", L"C:\\x\\"},
      {L"C:\\x\\", L"C:\\x\\", L"C:\\x\\", L"C:\\x\\"},
      {L"C:/x/", L"C:/x/", L"C:/x/", L"C:/x/\\"},  // a slash counts unless only a backslash does
      {L"C:", L"C:\\", L"C:\\", L"C:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
    // Called without a mode, the result must match kStaysEmpty.
    EXPECT_EQ(WithTrailingSeparator(c.path), c.stays_empty);
    EXPECT_EQ(WithTrailingSeparator(c.path, EmptyPath::kStaysEmpty), c.stays_empty);
    EXPECT_EQ(WithTrailingSeparator(c.path, EmptyPath::kGetsOne), c.gets_one);
    EXPECT_EQ(WithTrailingSeparator(c.path, EmptyPath::kStaysEmpty, EndsIn::kBackslashOnly), c.backslash_only);
  }
}

// Only the last extension is replaced (tar.gz becomes tar.zip). A path without an extension gets
// one added, and an empty extension drops the dot too.
TEST(ReplaceExtension, AcceptsTheExtensionWithOrWithoutItsDot) {
  EXPECT_EQ(ReplaceExtension(L"C:\\a\\b.exe", L"ini"), L"C:\\a\\b.ini");
  EXPECT_EQ(ReplaceExtension(L"C:\\a\\b.exe", L".ini"), L"C:\\a\\b.ini");
  EXPECT_EQ(ReplaceExtension(L"C:\\a\\b.exe", L""), L"C:\\a\\b");
  EXPECT_EQ(ReplaceExtension(L"C:\\a\\b.tar.gz", L"zip"), L"C:\\a\\b.tar.zip");
  EXPECT_EQ(ReplaceExtension(L"C:\\データ\\設定", L"bak"), L"C:\\データ\\設定.bak");
}

struct RootCase {
  // path_root is what PathRoot returns, root_folder what RootFolder returns.
  std::wstring path, path_root, root_folder;
};

class RootsTable : public testing::TestWithParam<RootCase> {};

TEST_P(RootsTable, FindsTheRoot) {
  const RootCase& c = GetParam();
  SCOPED_TRACE(testing::PrintToString(c.path));
  EXPECT_EQ(PathRoot(c.path), c.path_root);
  EXPECT_EQ(RootFolder(c.path), c.root_folder);
}

// PathRoot gives the drive or the doubled-separator server part, and nothing for a path without a
// colon or without a share after the server. RootFolder adds a backslash after a drive, and for a
// share path runs through the share, with a trailing backslash only when more follows.
INSTANTIATE_TEST_SUITE_P(Cases, RootsTable,
                         testing::Values(RootCase{L"", L"", L""}, RootCase{L"C", L"", L"C"},
                                         RootCase{L"C:", L"C:", L"C:"}, RootCase{L"C:\\x", L"C:", L"C:\\"},
                                         RootCase{L"C:\\dir\\file", L"C:", L"C:\\"},
                                         RootCase{L"\\\\srv\\share", L"\\\\srv", L"\\\\srv\\share"},
                                         RootCase{L"\\\\srv\\share\\dir\\x", L"\\\\srv", L"\\\\srv\\share\\"},
                                         RootCase{L"//srv/share", L"//srv", L"//srv/share"},
                                         RootCase{L"\\\\srv/share", L"\\\\srv", L"\\\\srv/share"},
                                         RootCase{L"\\\\srv", L"", L"\\\\srv"},
                                         RootCase{L"relative\\x", L"", L"relative\\x"}));

struct ShortenCase {
  std::wstring path;
  size_t max;
  std::wstring expected;
};

class ShortenPathTable : public testing::TestWithParam<ShortenCase> {};

TEST_P(ShortenPathTable, ShortensToFit) {
  const ShortenCase& c = GetParam();
  const std::wstring out = ShortenPath(c.path, c.max);
  EXPECT_EQ(out, c.expected) << testing::PrintToString(c.path) << " max " << c.max;
  // Whatever the form, it fits unless the name alone is already too long.
  if (c.max >= FileNamePart(c.path).size()) {
    EXPECT_LE(out.size(), c.max);
  }
}

// 41 characters long.
const std::wstring kLong = L"C:\\Users\\name\\Documents\\projects\\file.txt";

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortenPathTable,
    testing::Values(ShortenCase{kLong, 30, L"C:\\Users\\...\\projects\\file.txt"},
                    ShortenCase{kLong, kLong.size(), kLong}, ShortenCase{kLong, 100, kLong},
                    ShortenCase{kLong, 5, L"file.txt"}, ShortenCase{kLong, 15, L"file.txt"},
                    ShortenCase{kLong, 21, L"C:\\Users\\...\\file.txt"},
                    ShortenCase{kLong, 40, L"C:\\Users\\...\\Documents\\projects\\file.txt"},
                    ShortenCase{L"\\\\server\\share\\folder\\sub\\deep\\file.txt", 30,
                                L"\\\\server\\share\\...\\file.txt"},
                    ShortenCase{L"\\\\server\\share\\folder\\sub\\deep\\file.txt", 32,
                                L"\\\\server\\share\\...\\deep\\file.txt"},
                    ShortenCase{L"relative/one/two/three/name.txt", 27, L"relative\\...\\three/name.txt"},
                    ShortenCase{L"relative/one/two/three/name.txt", 25, L"relative\\...\\name.txt"},
                    ShortenCase{L"C:\\ユーザー\\文書\\作業\\計画\\予定表.txt", 22, L"C:\\ユーザー\\...\\計画\\予定表.txt"}));

// ---- IsRootReachable ----

// An existence test under the test's control.
struct FakeRoots {
  // Roots the fake reports as existing.
  static inline std::set<std::wstring> present;
  // Every root asked about, in order, so a test can tell a real probe from an answer given from
  // memory.
  static inline std::vector<std::wstring> probed;
  static bool Exists(const std::wstring& root) {
    probed.push_back(root);
    return present.count(root) != 0;
  }
};

// The memory of unreachable roots starts empty, as in a fresh process, on a clock of the test's.
class IsRootReachableTest : public testing::Test {
 protected:
  void SetUp() override {
    FakeRoots::present = {L"C:\\"};
    FakeRoots::probed.clear();
  }

  testing_support::FreshProcessState fresh_;
  testing_support::FakeClock clock_;
  // While the fixture lives, FakeRoots::Exists is set through SetRootExistsTest as the check that
  // a root exists.
  testing_support::ScopedOverride<RootExistsTest> exists_{&SetRootExistsTest, &FakeRoots::Exists};
};

TEST_F(IsRootReachableTest, MissingRootIsProbedOnceAndRegisteredOnce) {
  testing::internal::CaptureStdout();
  EXPECT_FALSE(IsRootReachable(L"\\\\gone\\share"));
  // The second call is answered from the remembered list, so it neither probes again nor prints.
  EXPECT_FALSE(IsRootReachable(L"\\\\gone\\share"));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(FakeRoots::probed, Texts{L"\\\\gone\\share"});
  EXPECT_EQ(out, "reg    \t\\\\gone\\share\n");
}

TEST_F(IsRootReachableTest, PresentRootIsProbedEveryTimeAndSaysNothing) {
  testing::internal::CaptureStdout();
  // A root that exists is never remembered, so each call probes.
  EXPECT_TRUE(IsRootReachable(L"C:\\"));
  EXPECT_TRUE(IsRootReachable(L"C:\\"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(FakeRoots::probed.size(), 2u);
}

TEST_F(IsRootReachableTest, ListIsCaseSensitiveAndShownBeforeEachNewEntry) {
  testing::internal::CaptureStdout();
  EXPECT_FALSE(IsRootReachable(L"X:\\"));
  EXPECT_FALSE(IsRootReachable(L"x:\\"));
  EXPECT_FALSE(IsRootReachable(L"X:\\"));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(FakeRoots::probed, (Texts{L"X:\\", L"x:\\"}));
  EXPECT_EQ(out, "reg    \tX:\\\n       \tX:\\\nreg    \tx:\\\n");
}

TEST_F(IsRootReachableTest, ListIsForgottenAfterTenSecondsPerEntryPlusTwenty) {
  EXPECT_FALSE(IsRootReachable(L"Y:\\"));
  // One entry: kept for 10 x (1 + 2) = 30 seconds, answered from memory until then.
  clock_.AdvanceMs(30 * 1000 + 999);
  // At 30 999 ms the entry is still kept.
  EXPECT_FALSE(IsRootReachable(L"Y:\\"));
  EXPECT_EQ(FakeRoots::probed.size(), 1u);

  // At 31 000 ms the entry has expired, so the root is probed again. Now found, it is reported
  // with a free line.
  clock_.AdvanceMs(1);
  FakeRoots::present.insert(L"Y:\\");  // the drive came back meanwhile
  testing::internal::CaptureStdout();
  EXPECT_TRUE(IsRootReachable(L"Y:\\"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "free   \tY:\\\n");
  EXPECT_EQ(FakeRoots::probed.size(), 2u);
}

TEST_F(IsRootReachableTest, AResetForgetsTheListAtOnce) {
  testing::internal::CaptureStdout();
  EXPECT_FALSE(IsRootReachable(L"Z:\\"));
  seams::ResetProcessState();
  EXPECT_FALSE(IsRootReachable(L"Z:\\"));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(FakeRoots::probed, (Texts{L"Z:\\", L"Z:\\"}));
  EXPECT_EQ(out, "reg    \tZ:\\\nreg    \tZ:\\\n") << "registered afresh, with no list before it";
}

}  // namespace
