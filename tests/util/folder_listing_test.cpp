/*
 * Checks the wildcard matcher on file names, the filter built on it, and the listing of real
 * folders with full paths. MatchWildcard looks only at the part after the last separator.
 * FilterByPattern applies it to a list and drops entries marked as folders by a trailing
 * separator. Listings are sorted before comparison, so their order is not relied on.
 */
#include "util/folder_listing.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "temp_tree.h"

namespace {

using testing_support::TempTree;

struct WildcardCase {
  const wchar_t* path;
  const wchar_t* pattern;
  bool matches;
};

TEST(MatchWildcard, Table) {
  // The table fixes these rules: "*" matches any run, "?" is literal, an empty pattern matches
  // everything, and the first and last pieces are anchored to the name's start and end. So "a*a"
  // fails on "a", since both pieces cannot share its one letter.
  const WildcardCase cases[] = {
      {L"C:\\logs\\App20240501.log", L"App*.log", true},
      {L"C:\\logs\\App20240501.log", L"app*.LOG", true},  // A-Z without regard to case
      {L"C:\\logs\\App20240501.log", L"App*.txt", false},
      {L"C:\\logs\\App20240501.log", L"20240501*", false},  // not at the start
      {L"C:\\logs\\App20240501.log", L"*0501*", true},
      {L"C:\\bin\\README", L"*.*", false},  // no dot in the name
      {L"C:\\bin\\a.b", L"*.*", true},
      {L"C:\\bin\\anything", L"", true},
      {L"C:\\bin\\anything", L"*", true},
      {L"C:\\bin\\a?c.exe", L"a?c.exe", true},  // "?" is an ordinary character
      {L"C:\\bin\\abc.exe", L"a?c.exe", false},
      {L"C:\\bin\\TOOL.EXE", L"*.exe", true},
      {L"C:\\bin\\tool.exe.txt", L"*.exe", false},  // must end with the last piece
      {L"C:\\dir.exe\\notes", L"*.exe", false},      // only the file name counts
      {L"a/b/setup.EXE", L"*.exe", true},            // slash as separator
      {L"C:\\Ä\\ÄPP.exe", L"äpp*", false},           // only A to Z are folded
      {L"C:\\x\\aa", L"a*a", true},
      {L"C:\\x\\a", L"a*a", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchWildcard(c.path, c.pattern), c.matches) << testing::PrintToString(std::wstring(c.path)) << " "
                                                           << testing::PrintToString(std::wstring(c.pattern));
}

TEST(FilterByPattern, KeepsMatchingFilesInOrderAndDropsFolders) {
  std::vector<std::wstring> in{L"C:\\p\\b.exe", L"C:\\p\\fake.exe\\", L"C:\\p\\A.EXE", L"C:\\p\\c.lnk", L"C:\\p\\d.exe/"};
  // "fake.exe\\" and "d.exe/" fit the pattern but end in a separator, so they count as folders and
  // are dropped.
  EXPECT_EQ(FilterByPattern(in, L"*.exe"), (std::vector<std::wstring>{L"C:\\p\\b.exe", L"C:\\p\\A.EXE"}));
}

TEST(ListFolder, GivesFullPathsWithFoldersMarkedAndNoDots) {
  TempTree t;
  t.File(L"メモ帳.lnk");
  t.Folder(L"ｶﾀｶﾅ folder");
  // The root given bare, with a backslash and with a slash must all list the same two full paths,
  // with the folder marked by a trailing backslash.
  for (const std::wstring& folder : {t.Root(), t.Root() + L"\\", t.Root() + L"/"}) {
    auto listed = ListFolder(folder, true);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::wstring>{t.Path(L"メモ帳.lnk"), t.Path(L"ｶﾀｶﾅ folder\\")}));
  }
  auto withDots = ListFolder(t.Root(), false);
  // Passing false keeps the two dot entries, so two entries become four.
  EXPECT_EQ(withDots.size(), 4u);
}

TEST(ListFolderOf, ListsAFilesFolderAndNothingForMissingPaths) {
  TempTree t;
  std::wstring file = t.File(L"sub\\a.exe");
  t.File(L"sub\\b.lnk");
  auto listed = ListFolderOf(file);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::wstring>{t.Path(L"sub\\a.exe"), t.Path(L"sub\\b.lnk")}));
  // A missing folder and an empty path both list nothing rather than failing.
  EXPECT_TRUE(ListFolderOf(t.Path(L"missing\\")).empty());
  EXPECT_TRUE(ListFolderOf(L"").empty());
}

}  // namespace
