#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>

#include "temp_tree.h"
#include "util/file_system.h"

namespace {

using testing_support::TempTree;
using List = std::vector<std::wstring>;

// Five shell folders in a fixture tree, with shortcuts, programs and things that are neither.
class Catalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    roots_.quickLaunch = t_.Folder(L"ql");
    roots_.userDesktop = t_.Folder(L"udesk");
    roots_.commonDesktop = t_.Folder(L"cdesk");
    roots_.userPrograms = t_.Folder(L"uprog");
    roots_.commonPrograms = t_.Folder(L"cprog");
    t_.File(L"ql\\Launch.lnk");
    t_.File(L"udesk\\Tools\\deep\\hidden.exe");
    t_.File(L"uprog\\APP.EXE");
    t_.File(L"uprog\\Tool.LNK");
    t_.File(L"uprog\\readme.txt");
    t_.Folder(L"uprog\\fake.exe");  // a folder named like a program
    t_.File(L"uprog\\Games\\mine.lnk");
    t_.File(L"uprog\\Games\\Cards\\solitaire.exe");
    t_.File(L"uprog\\Games\\Cards\\z.txt");
    t_.File(L"uprog\\Games\\b.exe");
    t_.File(L"cprog\\alpha.exe");
    t_.File(L"cprog\\Zeta.lnk");
    t_.File(L"cprog\\アクセサリ\\メモ帳.lnk");
  }
  std::wstring P(const std::wstring& rel) const { return t_.Path(rel); }

  TempTree t_;
  CatalogueRoots roots_;
};

TEST_F(Catalogue, FolderListHoldsRootsAndFirstLevelSubFoldersSorted) {
  List folders = BuildFolderList(roots_);
  List want{P(L"cdesk\\"), P(L"cprog\\"), P(L"cprog\\アクセサリ\\"), P(L"ql\\"),
            P(L"udesk\\"), P(L"udesk\\Tools\\"), P(L"uprog\\"), P(L"uprog\\Games\\"),
            P(L"uprog\\fake.exe\\")};
  EXPECT_EQ(folders, want);
}

TEST_F(Catalogue, NothingSelectedListsBothProgramsFoldersOneLevelMasksWithoutCase) {
  List programs = BuildProgramList(roots_, BuildFolderList(roots_), -1);
  // "Z" sorts before "a"; readme.txt and the folder fake.exe are not programs.
  List want{P(L"cprog\\Zeta.lnk"), P(L"cprog\\alpha.exe"), P(L"uprog\\APP.EXE"), P(L"uprog\\Tool.LNK")};
  EXPECT_EQ(programs, want);
}

TEST_F(Catalogue, FirstFolderIsListedOneLevelOthersWholeTree) {
  List folders = BuildFolderList(roots_);
  ASSERT_EQ(folders[0], P(L"cdesk\\"));
  t_.File(L"cdesk\\top.lnk");
  t_.File(L"cdesk\\below\\deeper.lnk");
  EXPECT_EQ(BuildProgramList(roots_, folders, 0), List{P(L"cdesk\\top.lnk")});

  // uprog is index 6: the whole tree, files of nested folders interleaved by path.
  ASSERT_EQ(folders[6], P(L"uprog\\"));
  List want{P(L"uprog\\APP.EXE"), P(L"uprog\\Games\\Cards\\solitaire.exe"), P(L"uprog\\Games\\b.exe"),
            P(L"uprog\\Games\\mine.lnk"), P(L"uprog\\Tool.LNK")};
  EXPECT_EQ(BuildProgramList(roots_, folders, 6), want);
}

TEST_F(Catalogue, IndexBeyondTheListFallsBackToTheCommonProgramsTree) {
  List folders = BuildFolderList(roots_);
  List want{P(L"cprog\\Zeta.lnk"), P(L"cprog\\alpha.exe"), P(L"cprog\\アクセサリ\\メモ帳.lnk")};
  EXPECT_EQ(BuildProgramList(roots_, folders, static_cast<int>(folders.size()) + 3), want);
}

TEST_F(Catalogue, BadRootsGiveFewerEntriesNeverAnError) {
  CatalogueRoots bad = roots_;
  bad.quickLaunch = P(L"gone\\");                    // missing
  bad.userDesktop = L"";                              // the shell could not supply it
  bad.commonDesktop = t_.File(L"plain.exe") + L"\\";  // a file where a folder should be
  List folders = BuildFolderList(bad);
  // The empty root stays as an empty entry and sorts first; the others add no sub-folders.
  ASSERT_FALSE(folders.empty());
  EXPECT_EQ(folders[0], L"");
  EXPECT_EQ(std::count(folders.begin(), folders.end(), P(L"gone\\")), 1);
  EXPECT_TRUE(BuildProgramList(bad, folders, 0).empty());
  size_t gone = std::find(folders.begin(), folders.end(), P(L"gone\\")) - folders.begin();
  EXPECT_TRUE(BuildProgramList(bad, folders, static_cast<int>(gone)).empty());
}

TEST_F(Catalogue, FolderThatVanishedAfterTheListWasBuiltGivesAnEmptyList) {
  List folders = BuildFolderList(roots_);
  size_t games = std::find(folders.begin(), folders.end(), P(L"uprog\\Games\\")) - folders.begin();
  ASSERT_LT(games, folders.size());
  TempTree::RemoveTree(P(L"uprog\\Games"));
  EXPECT_TRUE(BuildProgramList(roots_, folders, static_cast<int>(games)).empty());
}

// Where the system cannot list a path beyond 260 characters the walk leaves it out; where
// it can (Wine does), the entry comes whole. Either way no entry is cut or glued, and a level
// is only listed when the level above it is.
TEST_F(Catalogue, PathsBeyondTheClassicLimitAreListedWholeOrLeftOutNeverMangled) {
  // A chain of folders whose deepest paths pass 260 characters.
  List chain;
  std::wstring rel = L"uprog\\long";
  while (P(rel).size() < 300) {
    rel += L"\\" + std::wstring(40, L'd');
    chain.push_back(P(rel) + L"\\");
  }
  chain.push_back(P(rel) + L"\\far.exe");
  std::wstring deep = L"\\\\?\\" + P(rel);
  for (size_t pos = deep.find(L'\\', 4); pos != std::wstring::npos; pos = deep.find(L'\\', pos + 1))
    ::CreateDirectoryW(deep.substr(0, pos).c_str(), nullptr);
  ::CreateDirectoryW(deep.c_str(), nullptr);
  HANDLE h = ::CreateFileW((deep + L"\\far.exe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ::CloseHandle(h);
  t_.File(L"uprog\\long\\near.exe");
  ASSERT_GT(chain.back().size(), 300u);

  List tree = ListTree(P(L"uprog\\"));
  EXPECT_NE(std::find(tree.begin(), tree.end(), P(L"uprog\\long\\near.exe")), tree.end());
  size_t levels = 0;
  for (const auto& p : tree) {
    if (p.rfind(P(L"uprog\\long\\d"), 0) != 0) continue;
    auto at = std::find(chain.begin(), chain.end(), p);
    ASSERT_NE(at, chain.end()) << "mangled entry " << testing::PrintToString(p);
    levels = std::max(levels, static_cast<size_t>(at - chain.begin()) + 1);
  }
  for (size_t i = 0; i < levels; ++i)
    EXPECT_NE(std::find(tree.begin(), tree.end(), chain[i]), tree.end()) << "a level listed below a missing one";
}

TEST(CatalogueLinks, LinkedFoldersAreEnteredOnceAndLinksBackUpTheTreeEnd) {
  const wchar_t* fixture = _wgetenv(L"KELPA_LINK_FIXTURE");
  if (!fixture) GTEST_SKIP() << "the link fixture is made by the test runner (KELPA_LINK_FIXTURE)";
  const std::wstring top = fixture;
  ASSERT_TRUE(IsFolder(top + L"sub\\up")) << "the fixture's link is not seen as a folder";
  List tree = ListTree(top);
  // Breadth first: the outside folder is reached through "again" before "sub\linked".
  EXPECT_NE(std::find(tree.begin(), tree.end(), top + L"again\\tool.exe"), tree.end());
  SortUnique(tree);
  List want{top + L"a.exe",        top + L"again\\",         top + L"again\\tool.exe",
            top + L"sub\\",        top + L"sub\\b.lnk",      top + L"sub\\linked\\",
            top + L"sub\\self\\",  top + L"sub\\up\\"};
  EXPECT_EQ(tree, want);
  List programs = BuildProgramList(CatalogueRoots{}, List{L"", top}, 1);
  EXPECT_EQ(programs, (List{top + L"a.exe", top + L"again\\tool.exe", top + L"sub\\b.lnk"}));
}

TEST(SortUnique, OrdinalOrderPrefixFirstDuplicatesRemoved) {
  List l{L"a", L"Z", L"C:\\Users\\Public\\Desktop\\Tools\\", L"C:\\Users\\Public\\Desktop\\",
         L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\", L"ab", L"a", L"ａ", L""};
  SortUnique(l);
  List want{L"",
            L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\",
            L"C:\\Users\\Public\\Desktop\\",
            L"C:\\Users\\Public\\Desktop\\Tools\\",
            L"Z",
            L"a",
            L"ab",
            L"ａ"};  // U+FF41 sorts after every ASCII letter
  EXPECT_EQ(l, want);
}

TEST(CatalogueRootsTest, RootsAreFoldersEndingInABackslash) {
  CatalogueRoots r = ResolveCatalogueRoots();
  EXPECT_NE(r.quickLaunch.find(L"\\Microsoft\\Internet Explorer\\Quick Launch\\"), std::wstring::npos);
  EXPECT_EQ(r.userPrograms.back(), L'\\');
  EXPECT_EQ(r.commonPrograms.back(), L'\\');
}

}  // namespace
