/*
 * Checks that a catalogue built over five root folders of a temporary tree agrees with
 * BuildFolderList and BuildProgramList, and that FindElsewhere searches other folders for a typed
 * name. SetUp makes the roots and fills the tree with programs, non-programs and a folder named
 * like a program before each case. Roots gives the roots in the order Build takes them.
 * FolderIndex maps a relative folder back to its place in the folder list. A build stopped before
 * it begins is expected to be incomplete and to find nothing.
 */
#include "catalogue/program_catalogue.h"

#include <gtest/gtest.h>

#include <atomic>

#include "temp_tree.h"

namespace {

using testing_support::TempTree;
using List = std::vector<std::wstring>;

class ProgramCatalogueTest : public ::testing::Test {
 protected:
  // The tree mixes what the catalogue must tell apart: .lnk, .exe and an upper-case .EXE count as
  // programs, the .txt files do not, and Hidden.exe lies three levels under the user desktop root.
  void SetUp() override {
    roots_.quickLaunch = t_.Folder(L"ql");
    roots_.userDesktop = t_.Folder(L"ud");
    roots_.commonDesktop = t_.Folder(L"cd");
    roots_.userPrograms = t_.Folder(L"up");
    roots_.commonPrograms = t_.Folder(L"cp");
    t_.File(L"ql\\Launch.lnk");
    t_.File(L"ud\\Tools\\deep\\Hidden.exe");
    t_.File(L"up\\Memo Pad.lnk");
    t_.File(L"up\\readme.txt");
    // This is a folder whose name ends in .exe, so the name alone must not make it a program.
    t_.Folder(L"up\\fake.exe");
    t_.File(L"up\\Games\\マインスイーパ.lnk");
    t_.File(L"up\\Games\\Cards\\ソリティア.EXE");
    t_.File(L"up\\Games\\Cards\\z.txt");
    t_.File(L"cp\\アクセサリ\\メモ帳.lnk");
    t_.File(L"cp\\アクセサリ\\電卓.lnk");
    t_.File(L"cp\\Zeta.lnk");
    t_.File(L"cd\\Top.lnk");
    t_.File(L"cd\\Deep\\Inner.exe");  // the first folder of the list shows only its own files
  }
  std::vector<std::wstring> Roots() const {
    return {roots_.quickLaunch, roots_.userDesktop, roots_.commonDesktop, roots_.userPrograms, roots_.commonPrograms};
  }
  // The list writes each folder with a trailing backslash, so the tree path gets one before
  // comparing. The function returns -1 when the folder is absent.
  int FolderIndex(const List& folders, const std::wstring& relative) const {
    for (size_t i = 0; i < folders.size(); ++i)
      if (folders[i] == t_.Path(relative) + L"\\") return static_cast<int>(i);
    return -1;
  }

  TempTree t_;
  CatalogueRoots roots_;
};

// Each folder's programs in the catalogue are what the program list shows for it.
TEST_F(ProgramCatalogueTest, EachFolderHoldsWhatItsProgramListShows) {
  const ProgramCatalogue catalogue = ProgramCatalogue::Build(Roots());
  ASSERT_TRUE(catalogue.Complete());
  // Ten programs are expected, one for each .lnk, .exe or .EXE file; both .txt files and the
  // fake.exe folder are left out.
  EXPECT_EQ(catalogue.Programs().size(), 10u);
  const List folders = BuildFolderList(roots_);
  ASSERT_GE(folders.size(), 8u);
  for (size_t k = 0; k < folders.size(); ++k) {
    // The range is half-open over Programs(), so a folder's programs, including those in its
    // subfolders, must sit next to each other.
    const ProgramCatalogue::Range r = catalogue.ProgramsOf(folders[k]);
    List listed;
    for (size_t i = r.first; i < r.last; ++i) {
      const std::wstring& p = catalogue.Programs()[i];
      // The first folder shows only its own files, so entries with another backslash past its
      // prefix are dropped. For example, cd\Deep\Inner.exe is skipped while cd\Top.lnk is kept.
      if (k == 0 && p.find(L'\\', folders[k].size()) != std::wstring::npos) continue;
      listed.push_back(p);
    }
    EXPECT_EQ(listed, BuildProgramList(roots_, folders, static_cast<int>(k))) << testing::PrintToString(folders[k]);
  }
  // Games holds マインスイーパ.lnk directly and ソリティア.EXE one level down in Cards, so its range has two
  // entries. Names() at the same indices gives the names without extension.
  const ProgramCatalogue::Range games = catalogue.ProgramsOf(t_.Path(L"up\\Games\\"));
  ASSERT_EQ(games.last - games.first, 2u);
  EXPECT_EQ(catalogue.Names()[games.first], L"ソリティア");
  EXPECT_EQ(catalogue.Names()[games.first + 1], L"マインスイーパ");
}

TEST_F(ProgramCatalogueTest, FindElsewhereLooksFromTheNextFolderOnWrappingAndSkipsTheSelectedOne) {
  const ProgramCatalogue catalogue = ProgramCatalogue::Build(Roots());
  const List folders = BuildFolderList(roots_);
  const int accessories = FolderIndex(folders, L"cp\\アクセサリ");
  const int commonPrograms = FolderIndex(folders, L"cp");
  const int userPrograms = FolderIndex(folders, L"up");
  const int userDesktop = FolderIndex(folders, L"ud");
  const int games = FolderIndex(folders, L"up\\Games");
  const int deep = FolderIndex(folders, L"cd\\Deep");
  // cd must be first for the inner cases: Inner.exe is then found in cd\Deep, never in cd, which
  // lists one level only.
  ASSERT_EQ(FolderIndex(folders, L"cd"), 0);
  ASSERT_TRUE(accessories >= 0 && commonPrograms >= 0 && userPrograms >= 0 && userDesktop >= 0 && games >= 0 &&
              deep >= 0);
  // Each case gives the selected folder (-1 for none), the typed text, the folder expected to hold
  // the hit, and the program expected.
  struct Case {
    int selected;
    const wchar_t* typed;
    int folder;              // -1: not found
    const wchar_t* program;  // relative to the tree
  } const cases[] = {
      {accessories, L"memo", userPrograms, L"up\\Memo Pad.lnk"},  // after the selected folder
      {-1, L"めも", commonPrograms, L"cp\\アクセサリ\\メモ帳.lnk"},  // the first folder that lists it
      {userPrograms, L"memo帳", commonPrograms, L"cp\\アクセサリ\\メモ帳.lnk"},  // wrapping
      {userPrograms, L"memoc", -1, nullptr},  // kanji match only themselves
      {accessories, L"sori", userPrograms, L"up\\Games\\Cards\\ソリティア.EXE"},
      {userPrograms, L"sori", games, L"up\\Games\\Cards\\ソリティア.EXE"},
      {games, L"mainsu", userPrograms, L"up\\Games\\マインスイーパ.lnk"},
      {games, L"hid", userDesktop, L"ud\\Tools\\deep\\Hidden.exe"},
      {-1, L"inner", deep, L"cd\\Deep\\Inner.exe"},  // not from the first folder, which lists one level
      {deep, L"inner", -1, nullptr},
      {accessories, L"dentaku", -1, nullptr},
      {games, L"readme", -1, nullptr},  // not a program
  };
  // The search starts after the selected folder, wraps, and skips the selected folder itself. For
  // example, memo typed from the accessories folder hits Memo Pad.lnk in the user programs folder
  // rather than メモ帳 in the folder selected.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.typed)) + " from " + std::to_string(c.selected));
    auto hit = catalogue.FindElsewhere(folders, c.selected, c.typed);
    if (c.folder < 0) {
      EXPECT_FALSE(hit.has_value());
      continue;
    }
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->folder, c.folder) << testing::PrintToString(folders[static_cast<size_t>(hit->folder)]);
    EXPECT_EQ(hit->path, t_.Path(c.program));
  }
}

// The stop flag is already set when Build starts, so even a name a full build finds gives no hit.
TEST_F(ProgramCatalogueTest, AStoppedBuildIsNotComplete) {
  std::atomic<bool> stop{true};
  const ProgramCatalogue catalogue = ProgramCatalogue::Build(Roots(), &stop);
  EXPECT_FALSE(catalogue.Complete());
  EXPECT_FALSE(catalogue.FindElsewhere(BuildFolderList(roots_), -1, L"memo").has_value());
}

}  // namespace
