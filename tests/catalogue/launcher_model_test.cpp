#include "catalogue/launcher_model.h"

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <set>

#include "scoped_override.h"
#include "temp_tree.h"
#include "launch/shortcut.h"
#include "util/strings.h"
#include "util/use_record.h"

namespace {

using testing_support::TempTree;
using List = std::vector<std::wstring>;

// Five shell folders in a fixture tree, with shortcuts, programs and things that are neither.
class LauncherModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    roots_.quickLaunch = t_.Folder(L"ql");
    roots_.userDesktop = t_.Folder(L"ud");
    roots_.commonDesktop = t_.Folder(L"cd");
    roots_.userPrograms = t_.Folder(L"up");
    roots_.commonPrograms = t_.Folder(L"cp");
    t_.File(L"ql\\Launch.lnk");
    t_.File(L"ud\\Tools\\deep\\Hidden.exe");
    t_.File(L"up\\APP.EXE");
    t_.File(L"up\\Memo Pad.LNK");
    t_.File(L"up\\readme.txt");
    t_.Folder(L"up\\fake.exe");  // a folder named like a program
    t_.File(L"up\\Games\\マインスイーパ.lnk");
    t_.File(L"up\\Games\\Cards\\ソリティア.EXE");
    t_.File(L"up\\Games\\Cards\\z.txt");
    t_.File(L"cp\\alpha.exe");
    t_.File(L"cp\\Zeta.lnk");
    t_.File(L"cp\\アクセサリ\\メモ帳.lnk");
    t_.File(L"cp\\アクセサリ\\電卓.lnk");
    t_.File(L"cd\\Top.lnk");
    t_.File(L"cd\\Deep\\Inner.exe");  // below the first folder of the list
  }
  std::wstring P(const std::wstring& relative) const { return t_.Path(relative); }
  int Index(const LauncherModel& model, const std::wstring& relative) const {
    return model.FolderIndex(relative.empty() ? std::wstring() : P(relative) + L"\\");
  }

  TempTree t_;
  CatalogueRoots roots_;
};

TEST_F(LauncherModelTest, FolderListHoldsTheRootsAndTheirFirstLevelSubFoldersSorted) {
  const LauncherModel model = LauncherModel::Build(roots_);
  ASSERT_TRUE(model.Complete());
  // Ordinal order: the root before its sub-folders; ud\Tools\deep is not offered.
  const List want{P(L"cd\\"),        P(L"cd\\Deep\\"), P(L"cp\\"), P(L"cp\\アクセサリ\\"),
                  P(L"ql\\"),        P(L"ud\\"),       P(L"ud\\Tools\\"), P(L"up\\"),
                  P(L"up\\Games\\"), P(L"up\\fake.exe\\")};
  EXPECT_EQ(model.Folders(), want);
  // The roots in their order, each walked once.
  EXPECT_EQ(model.WalkedRoots(), (List{roots_.quickLaunch, roots_.userDesktop, roots_.commonDesktop,
                                       roots_.userPrograms, roots_.commonPrograms}));
  const List& walked = model.WalkedFolders();
  for (const auto* folder : {L"ud\\Tools\\deep\\", L"up\\Games\\Cards\\", L"cp\\"})
    EXPECT_EQ(std::count(walked.begin(), walked.end(), P(folder)), 1) << testing::PrintToString(P(folder));
}

TEST_F(LauncherModelTest, EachFolderShowsItsProgramsTheFirstOneLevelTheOthersTheirWholeTree) {
  const LauncherModel model = LauncherModel::Build(roots_);
  ASSERT_EQ(Index(model, L"cd"), 0);
  for (const auto* folder : {L"cd\\Deep", L"up", L"ud", L"up\\fake.exe"}) ASSERT_GT(Index(model, folder), 0);
  struct Case {
    int folder;
    List want;
  } const cases[] = {
      // Nothing selected: directly in both Programs folders, masks without regard to case,
      // "Z" before "a"; readme.txt and the folder fake.exe are not programs.
      {-1, {P(L"cp\\Zeta.lnk"), P(L"cp\\alpha.exe"), P(L"up\\APP.EXE"), P(L"up\\Memo Pad.LNK")}},
      // The first folder: its own files only, not cd\Deep\Inner.exe.
      {0, {P(L"cd\\Top.lnk")}},
      // Its sub-folder, an entry of its own, shows what lies below it.
      {Index(model, L"cd\\Deep"), {P(L"cd\\Deep\\Inner.exe")}},
      // Any other folder: the whole tree, files of nested folders interleaved by path.
      {Index(model, L"up"),
       {P(L"up\\APP.EXE"), P(L"up\\Games\\Cards\\ソリティア.EXE"), P(L"up\\Games\\マインスイーパ.lnk"),
        P(L"up\\Memo Pad.LNK")}},
      {Index(model, L"ud"), {P(L"ud\\Tools\\deep\\Hidden.exe")}},
      {Index(model, L"up\\fake.exe"), {}},
      // Past the end of the list: the common Programs tree.
      {static_cast<int>(model.Folders().size()) + 3,
       {P(L"cp\\Zeta.lnk"), P(L"cp\\alpha.exe"), P(L"cp\\アクセサリ\\メモ帳.lnk"), P(L"cp\\アクセサリ\\電卓.lnk")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(model.ProgramsOf(c.folder), c.want);
  }
}

TEST_F(LauncherModelTest, EveryProgramOnceWithItsNameAndTheFolderThatHoldsItMostClosely) {
  const LauncherModel model = LauncherModel::Build(roots_);
  struct Case {
    const wchar_t* program;
    const wchar_t* name;
    const wchar_t* folder;  // relative; the first folder holds only its own files
  } const cases[] = {
      {L"up\\Games\\Cards\\ソリティア.EXE", L"ソリティア", L"up\\Games"},
      {L"cp\\アクセサリ\\電卓.lnk", L"電卓", L"cp\\アクセサリ"},
      {L"up\\Memo Pad.LNK", L"Memo Pad", L"up"},
      {L"cd\\Top.lnk", L"Top", L"cd"},
      {L"cd\\Deep\\Inner.exe", L"Inner", L"cd\\Deep"},
      {L"ud\\Tools\\deep\\Hidden.exe", L"Hidden", L"ud\\Tools"},
  };
  const auto& all = model.AllPrograms();
  EXPECT_EQ(all.size(), 12u);
  for (size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].path, all[i].path);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.program)));
    auto it = std::find_if(all.begin(), all.end(), [&](const auto& p) { return p.path == P(c.program); });
    ASSERT_NE(it, all.end());
    EXPECT_EQ(it->name, c.name);
    EXPECT_EQ(it->folder, Index(model, c.folder));
    const List& shown = model.ProgramsOf(it->folder);
    EXPECT_NE(std::find(shown.begin(), shown.end(), it->path), shown.end());
  }
}

TEST_F(LauncherModelTest, FindElsewhereLandsInTheFolderThatHoldsTheProgramSkippingTheSelectedOne) {
  const LauncherModel model = LauncherModel::Build(roots_);
  const int accessories = Index(model, L"cp\\アクセサリ");
  const int userPrograms = Index(model, L"up");
  const int tools = Index(model, L"ud\\Tools");
  const int games = Index(model, L"up\\Games");
  const int deep = Index(model, L"cd\\Deep");
  ASSERT_EQ(Index(model, L"cd"), 0);
  ASSERT_TRUE(accessories >= 0 && userPrograms >= 0 && tools >= 0 && games >= 0 && deep >= 0);
  struct Case {
    int selected;
    const wchar_t* typed;
    int folder;              // -1: not found
    const wchar_t* program;  // relative to the tree
  } const cases[] = {
      {accessories, L"memo", userPrograms, L"up\\Memo Pad.LNK"},  // メモ帳 lives in the selected folder
      {-1, L"めも", accessories, L"cp\\アクセサリ\\メモ帳.lnk"},  // not the Programs folder that holds it deep
      {userPrograms, L"memo帳", accessories, L"cp\\アクセサリ\\メモ帳.lnk"},
      {userPrograms, L"memoc", -1, nullptr},  // kanji match only themselves
      {accessories, L"sori", games, L"up\\Games\\Cards\\ソリティア.EXE"},  // deeper than Games: still Games
      {games, L"mainsu", -1, nullptr},  // the selected folder's own were looked through
      {games, L"hid", tools, L"ud\\Tools\\deep\\Hidden.exe"},
      {-1, L"inner", deep, L"cd\\Deep\\Inner.exe"},  // not from the first folder, which lists one level
      {deep, L"inner", -1, nullptr},
      {accessories, L"dentaku", -1, nullptr},
      {games, L"readme", -1, nullptr},  // not a program
      {games, L"pad", userPrograms, L"up\\Memo Pad.LNK"},  // a word of the name
      {games, L"mp", userPrograms, L"up\\Memo Pad.LNK"},   // its initials
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.typed)) + " from " + std::to_string(c.selected));
    auto hit = model.FindElsewhere(c.selected, c.typed);
    if (c.folder < 0) {
      EXPECT_FALSE(hit.has_value());
      continue;
    }
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->folder, c.folder) << testing::PrintToString(model.Folders()[static_cast<size_t>(hit->folder)]);
    EXPECT_EQ(hit->path, P(c.program));
  }
}

// Programs in folders of their own, so that each ranking rule decides alone.
TEST(LauncherModelRanking, TheBestTierWinsThenTheMostUsedThenListOrder) {
  testing_support::FakeClock clock;
  TempTree t;
  CatalogueRoots roots;
  roots.userPrograms = t.Folder(L"up");
  roots.commonPrograms = t.Folder(L"cp");
  for (const wchar_t* file : {L"up\\A\\Visual Studio Code.lnk", L"up\\B\\Old vsc Tool.lnk", L"up\\C\\Code Runner.lnk",
                              L"up\\D\\Notes One.lnk", L"up\\E\\Notes Two.lnk", L"cp\\F\\Vast Screen Copy.exe"})
    t.File(file);
  const LauncherModel model = LauncherModel::Build(roots);
  auto found = [&](const wchar_t* typed, const UseRecord* uses = nullptr, int selected = -1) -> std::wstring {
    auto hit = model.FindElsewhere(selected, typed, uses);
    return hit ? hit->path.substr(t.Root().size() + 1) : L"<none>";
  };
  // Start beats word start, which beats initials, wherever they live.
  EXPECT_EQ(found(L"code"), L"up\\C\\Code Runner.lnk");
  EXPECT_EQ(found(L"studio"), L"up\\A\\Visual Studio Code.lnk");
  EXPECT_EQ(found(L"vsc"), L"up\\B\\Old vsc Tool.lnk");
  EXPECT_EQ(found(L"sc"), L"cp\\F\\Vast Screen Copy.exe") << "a word start beats the initials of Studio Code";
  // Ties go by list order from the folder after the selected one, wrapping.
  EXPECT_EQ(found(L"notes"), L"up\\D\\Notes One.lnk");
  EXPECT_EQ(found(L"notes", nullptr, model.FolderIndex(t.Path(L"up\\D\\"))), L"up\\E\\Notes Two.lnk");
  // ... unless one was used more.
  UseRecord uses;
  uses.Count(t.Path(L"up\\E\\Notes Two.lnk"));
  EXPECT_EQ(found(L"notes", &uses), L"up\\E\\Notes Two.lnk");
  clock.AdvanceSeconds(3600);
  uses.Count(t.Path(L"up\\D\\Notes One.lnk"));
  uses.Count(t.Path(L"up\\D\\Notes One.lnk"));
  EXPECT_EQ(found(L"notes", &uses), L"up\\D\\Notes One.lnk");
  // Use never lifts a lower tier over a better one.
  for (int i = 0; i < 5; ++i) uses.Count(t.Path(L"up\\A\\Visual Studio Code.lnk"));
  EXPECT_EQ(found(L"code", &uses), L"up\\C\\Code Runner.lnk");
  EXPECT_EQ(found(L"vsc", &uses), L"up\\B\\Old vsc Tool.lnk");
}

// A shortcut is found by the program it opens once the targets are read; the model stays as
// it was otherwise.
TEST(LauncherModelRanking, AShortcutIsFoundByTheProgramItOpens) {
  ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  TempTree t;
  CatalogueRoots roots;
  roots.commonPrograms = t.Folder(L"cp");
  ASSERT_TRUE(CreateShortcut(t.Folder(L"cp\\Tools") + L"電卓.lnk", t.File(L"bin\\calc.exe")));
  t.File(L"cp\\Other\\Calculator Help.lnk");  // no shortcut inside: no target
  const LauncherModel walked = LauncherModel::Build(roots);
  EXPECT_EQ(walked.FindElsewhere(-1, L"calc")->path, t.Path(L"cp\\Other\\Calculator Help.lnk"));
  LinkTargetTitles known;
  const LauncherModel model = LauncherModel::WithTargets(walked, &known);
  ASSERT_TRUE(model.Complete());
  EXPECT_TRUE(model.HasTargets());
  EXPECT_EQ(model.Folders(), walked.Folders());
  // A name's start still beats a target's; with that gone, the target finds 電卓.
  EXPECT_EQ(model.FindElsewhere(-1, L"calc")->path, t.Path(L"cp\\Other\\Calculator Help.lnk"));
  EXPECT_EQ(model.FindElsewhere(-1, L"calc")->folder, model.FolderIndex(t.Path(L"cp\\Other\\")));
  EXPECT_EQ(model.FindElsewhere(model.FolderIndex(t.Path(L"cp\\Other\\")), L"calc")->path, t.Path(L"cp\\Tools\\電卓.lnk"));
  EXPECT_EQ(known.size(), 2u);
  ::CoUninitialize();
}

// An existence test that finds every drive and no share.
bool NoShares(const std::wstring& root) { return root.rfind(L"\\\\", 0) != 0; }

TEST_F(LauncherModelTest, BadRootsGiveFewerEntriesNeverAnErrorAndAnUnreachableOneIsNotWalked) {
  testing_support::FreshProcessState fresh;
  testing_support::ScopedOverride<RootExistsTest> exists(&SetRootExistsTest, &NoShares);
  CatalogueRoots bad = roots_;
  bad.quickLaunch = P(L"gone\\");                    // missing
  bad.userDesktop = L"";                              // the shell could not supply it
  bad.commonDesktop = t_.File(L"plain.exe") + L"\\";  // a file where a folder should be
  bad.userPrograms = L"\\\\nowhere.invalid\\share\\Programs\\";  // a share that cannot be reached
  testing::internal::CaptureStdout();  // the unreachable root is named there
  const LauncherModel model = LauncherModel::Build(bad);
  (void)testing::internal::GetCapturedStdout();
  ASSERT_TRUE(model.Complete());
  // Every root stays in the list, the empty one as an empty entry that sorts first.
  const List want{L"", P(L"cp\\"), P(L"cp\\アクセサリ\\"), P(L"gone\\"), P(L"plain.exe\\"), bad.userPrograms};
  EXPECT_EQ(model.Folders(), want);
  EXPECT_EQ(model.WalkedRoots(), (List{bad.quickLaunch, bad.commonDesktop, bad.commonPrograms}));
  EXPECT_TRUE(model.ProgramsOf(0).empty());
  EXPECT_TRUE(model.ProgramsOf(model.FolderIndex(P(L"gone\\"))).empty());
  EXPECT_TRUE(model.ProgramsOf(model.FolderIndex(bad.userPrograms)).empty());
  EXPECT_EQ(model.ProgramsOf(-1), (List{P(L"cp\\Zeta.lnk"), P(L"cp\\alpha.exe")}));
}

TEST_F(LauncherModelTest, AStoppedBuildIsNotCompleteAndFindsNothing) {
  std::atomic<bool> stop{true};
  const LauncherModel model = LauncherModel::Build(roots_, &stop);
  EXPECT_FALSE(model.Complete());
  EXPECT_TRUE(model.Folders().empty());
  EXPECT_FALSE(model.FindElsewhere(-1, L"memo").has_value());
}

// A folder reached through two links is entered once, through the link met first; links back
// up the tree end. The fixture's links are made by the test runner.
TEST(LauncherModelLinks, ALinkedFolderIsEnteredOnce) {
  const wchar_t* fixture = _wgetenv(L"KELPA_LINK_FIXTURE");
  if (!fixture) GTEST_SKIP() << "the link fixture is made by the test runner (KELPA_LINK_FIXTURE)";
  CatalogueRoots roots;
  roots.commonPrograms = fixture;
  const std::wstring& top = roots.commonPrograms;
  const LauncherModel model = LauncherModel::Build(roots);
  ASSERT_TRUE(model.Complete());
  EXPECT_EQ(model.Folders(), (List{L"", top, top + L"again\\", top + L"sub\\"}));
  const List all{top + L"a.exe", top + L"again\\tool.exe", top + L"sub\\b.lnk"};
  EXPECT_EQ(model.ProgramsOf(model.FolderIndex(top)), all);
  EXPECT_EQ(model.ProgramsOf(model.FolderIndex(top + L"sub\\")), List{top + L"sub\\b.lnk"});
  EXPECT_EQ(model.AllPrograms().size(), all.size());
}

}  // namespace
