#include "util/file_search.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "current_folder.h"
#include "temp_tree.h"

namespace {

using Texts = std::vector<std::wstring>;

// A small tree in a fresh temporary folder:
//   top\top.txt
//   top\here\named.txt
//   top\here\inner\deep.txt
//   top\sibling\設定ファイル.ini
//   top\sibling\cousin\far\too_far.txt   (three levels below the sibling's parent)
//   elsewhere.txt                        (beside top: never searched from here)
class SearchTree : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = new testing_support::TempTree;
    root_ = tree_->Root();
    for (const wchar_t* folder : {L"top\\here\\inner", L"top\\sibling\\cousin\\far"}) tree_->Folder(folder);
    for (const wchar_t* file : {L"top\\top.txt", L"top\\here\\named.txt", L"top\\here\\inner\\deep.txt",
                                L"top\\sibling\\設定ファイル.ini", L"top\\sibling\\cousin\\far\\too_far.txt",
                                L"elsewhere.txt"})
      tree_->File(file, "");
  }
  static void TearDownTestSuite() {
    delete tree_;
    tree_ = nullptr;
  }

  static std::wstring At(const std::wstring& relative) { return root_ + relative; }

  static inline testing_support::TempTree* tree_ = nullptr;
  static inline std::wstring root_;
};

// ---- FindNear ----

struct NearCase {
  std::wstring query;     // below the tree's root
  std::wstring expected;  // below the tree's root; empty: the query comes back unchanged
};

void PrintTo(const NearCase& c, std::ostream* os) { *os << testing::PrintToString(c.query); }

class FindNearTable : public SearchTree, public testing::WithParamInterface<NearCase> {};

TEST_P(FindNearTable, FindsTheFileNearTheNamedPlace) {
  const NearCase& c = GetParam();
  const std::wstring query = At(c.query);
  EXPECT_EQ(FindNear(query), c.expected.empty() ? query : At(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindNearTable,
    testing::Values(
        // Where named, with "." and ".." resolved in the answer.
        NearCase{L"\\top\\here\\named.txt", L"\\top\\here\\named.txt"},
        NearCase{L"\\top\\here\\inner\\..\\.\\named.txt", L"\\top\\here\\named.txt"},
        // The first search: the parent and the sub-folders.
        NearCase{L"\\top\\here\\top.txt", L"\\top\\top.txt"},
        NearCase{L"\\top\\here\\deep.txt", L"\\top\\here\\inner\\deep.txt"},
        // The second search: a sibling folder, and two levels below the folders of the set.
        NearCase{L"\\top\\here\\設定ファイル.ini", L"\\top\\sibling\\設定ファイル.ini"},
        NearCase{L"\\top\\here\\inner\\設定ファイル.ini", L"\\top\\sibling\\設定ファイル.ini"},
        // Not near enough, or nowhere.
        NearCase{L"\\top\\here\\inner\\too_far.txt", L""}, NearCase{L"\\top\\here\\missing.xyz", L""},
        NearCase{L"\\top\\here\\inner\\elsewhere.txt", L""}));

using testing_support::CurrentFolder;

TEST_F(SearchTree, FindNearLooksForABareNameFromTheCurrentFolder) {
  CurrentFolder cd(At(L"\\top\\here"));
  ASSERT_TRUE(cd.ok());
  EXPECT_EQ(FindNear(L"named.txt"), At(L"\\top\\here\\named.txt"));
  EXPECT_EQ(FindNear(L"設定ファイル.ini"), At(L"\\top\\sibling\\設定ファイル.ini"));
  EXPECT_EQ(FindNear(L"kelpa-nowhere.xyz"), L"kelpa-nowhere.xyz");
}

// ---- SearchFile ----

TEST_F(SearchTree, SearchFolderLooksOnlyInTheTextsOwnFolder) {
  SearchFile search;
  EXPECT_TRUE(search.SearchFolder(At(L"\\top\\*.txt")));
  EXPECT_EQ(search.GetCount(), 1);
  EXPECT_EQ(search.GetAt(0), At(L"\\top\\top.txt"));
  EXPECT_EQ(search.GetFolder(), At(L"\\top"));
  EXPECT_EQ(search.GetAt(-1), L"");
  EXPECT_EQ(search.GetAt(1), L"");

  EXPECT_FALSE(search.SearchFolder(At(L"\\top\\here\\*.ini")));
  EXPECT_EQ(search.GetCount(), 0);
  EXPECT_FALSE(search.SearchFolder(At(L"\\no such folder\\*.*")));
}

TEST_F(SearchTree, SearchWithDepthOneVisitsTheFolderItsParentAndItsSubFolders) {
  SearchFile search;
  EXPECT_TRUE(search.Search(At(L"\\top\\here\\.\\*.txt"), 1));
  Texts sorted;
  EXPECT_EQ(search.GetResults(sorted, true, false), 3);
  EXPECT_EQ(sorted, (Texts{At(L"\\top\\here\\inner\\deep.txt"), At(L"\\top\\here\\named.txt"), At(L"\\top\\top.txt")}));
}

TEST_F(SearchTree, GetResultsFiltersFoldersAndSortsWithoutRepeats) {
  SearchFile search;
  // Both searches' folders stay in the set, so the second finds some files twice.
  ASSERT_TRUE(search.Search(At(L"\\top\\here\\.\\*"), 1));
  ASSERT_TRUE(search.Search(At(L"\\top\\here\\.\\*"), 2));

  Texts kept;
  EXPECT_EQ(search.GetResults(kept, false, true), search.GetCount());
  for (int i = 0; i < search.GetCount(); ++i) EXPECT_EQ(kept[static_cast<size_t>(i)], search.GetAt(i));

  Texts files;
  search.GetResults(files, true, false);
  EXPECT_EQ(files, (Texts{At(L"\\top\\here\\inner\\deep.txt"), At(L"\\top\\here\\named.txt"),
                          At(L"\\top\\sibling\\設定ファイル.ini"), At(L"\\top\\top.txt")}));
  EXPECT_GT(std::count(kept.begin(), kept.end(), At(L"\\top\\top.txt")), 1);

  Texts all;
  search.GetResults(all, false, false);
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  EXPECT_TRUE(std::adjacent_find(all.begin(), all.end()) == all.end()) << "repeats left in";
  EXPECT_NE(std::find(all.begin(), all.end(), At(L"\\top\\sibling")), all.end());
}

TEST_F(SearchTree, ClearForgetsResultsAndFolders) {
  SearchFile search;
  ASSERT_TRUE(search.Search(At(L"\\top\\here\\.\\*.txt"), 1));
  EXPECT_TRUE(search.Clear());
  EXPECT_EQ(search.GetCount(), 0);
  EXPECT_EQ(search.GetFolder(), L"");
  // With the old folders gone, a search of the sibling sees none of here's files.
  ASSERT_TRUE(search.Search(At(L"\\top\\sibling\\.\\*.*"), 1));
  Texts files;
  search.GetResults(files, true, false);
  EXPECT_EQ(files, (Texts{At(L"\\top\\sibling\\設定ファイル.ini"), At(L"\\top\\top.txt")}));
}

}  // namespace
