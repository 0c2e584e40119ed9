#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>

#include "temp_tree.h"
#include "util/file_system.h"

namespace {

using testing_support::TempTree;
using List = std::vector<std::wstring>;

// Walks of a fixture tree of the test's own.
class Catalogue : public ::testing::Test {
 protected:
  std::wstring P(const std::wstring& rel) const { return t_.Path(rel); }

  TempTree t_;
};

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
