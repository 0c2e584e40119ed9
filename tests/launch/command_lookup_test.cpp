#include "launch/command_lookup.h"

#include <gtest/gtest.h>

#include "current_folder.h"
#include "scoped_override.h"
#include "standins.h"
#include "temp_tree.h"
#include "util/environment.h"
#include "util/file_system.h"
#include "util/folder_listing.h"
#include "util/text_encoding.h"
#include "util/work_folder.h"

namespace {

using testing_support::ScopedOverride;
using testing_support::StandinsOnPath;
using testing_support::TempTree;

TEST(CommandLookup, TrimSpaceQuoteAndUnquote) {
  EXPECT_EQ(TrimSpace(std::wstring(L" \t a b \r\n", 9) + L'\0'), L"a b");
  EXPECT_EQ(TrimSpace(L" \t\r\n"), L"");
  EXPECT_EQ(QuoteArgument(L"C:\\My Files\\a.chk"), L"\"C:\\My Files\\a.chk\"");
  EXPECT_EQ(QuoteArgument(L"\"C:\\My Files\\a.chk\""), L"\"C:\\My Files\\a.chk\"");
  EXPECT_EQ(QuoteArgument(L"'a b'"), L"'a b'");
  EXPECT_EQ(QuoteArgument(L"C:\\plain\\a.chk"), L"C:\\plain\\a.chk");
  EXPECT_EQ(QuoteArgument(L"a,b"), L"\"a,b\"");
  EXPECT_EQ(QuoteArgument(L"\"a b"), L"\"\"a b\"");
  EXPECT_EQ(UnquoteArgument(L"\"\"a b\"\""), L"a b");
  EXPECT_EQ(UnquoteArgument(L"'\"x\"'"), L"x");
  EXPECT_EQ(UnquoteArgument(L"\""), L"\"");
  EXPECT_EQ(UnquoteArgument(L"\"a'"), L"\"a'");
}

class InTempFolder : public ::testing::Test {
 protected:
  TempTree tree_;
  ScopedOverride<TempPathSource> temp_{SetTempPathSource, [root = tree_.Root()] { return root + L"\\"; }};
};

TEST_F(InTempFolder, BatchFileNameTurnsSignsIntoUnderscoresAndKeepsFiftyCharacters) {
  // Noon (UTC) of 15 November 2023: the same day in every time zone of the machines that run this.
  testing_support::FakeClock clock(1'700'049'600);
  const std::wstring line = L"where fc > \"C:\\My Files\\fc.chk\" 2> \"C:\\My Files\\fc.err\"";
  const std::wstring path = BatchFilePath(line);
  const std::wstring folder = CommandWorkFolder();
  EXPECT_EQ(folder, tree_.Root() + L"\\Fennic.tmp\\cmd_bat\\20231115");
  EXPECT_TRUE(IsFolder(folder));
  ASSERT_EQ(path.substr(0, folder.size() + 1), folder + L"\\");
  const std::wstring name = path.substr(folder.size() + 1);
  EXPECT_EQ(name.size(), 50u + 4);
  EXPECT_EQ(name.substr(0, 11), L"where_fc__C");
  EXPECT_EQ(name.find_first_of(L"> :\\/\""), std::wstring::npos);
  EXPECT_EQ(BatchFilePath(L"where fc > C:\\a\\fc.chk"), folder + L"\\where_fc_C_a_fc.chk.bat");
}

TEST_F(InTempFolder, AnExistingPathIsAnsweredWithoutRunningAnything) {
  const std::wstring file = tree_.File(L"tools\\tool.exe");
  EXPECT_EQ(get_which(L"  " + file + L" "), file);
  EXPECT_EQ(get_which(L"   "), L"");
  EXPECT_FALSE(IsFolder(tree_.Root() + L"\\Fennic.tmp\\cmd_bat"));
}

TEST_F(InTempFolder, WhereFindsTheFirstOfTwoOnTheSearchPath) {
  StandinsOnPath standins;  // puts the whole search path back when it goes
  const std::wstring first = tree_.File(L"one\\kelpatool.exe");
  tree_.File(L"two\\kelpatool.exe");
  std::wstring path(32767, L'\0');
  path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), 32767));
  ::SetEnvironmentVariableW(L"PATH", (tree_.Root() + L"\\one;" + tree_.Root() + L"\\two;" + path).c_str());
  EXPECT_EQ(get_which(L"kelpatool"), first);
  EXPECT_EQ(get_which(L"no-such-command-kelpa"), L"");  // "where" says so on its error stream
}

// Signs the command processor reads in a batch file stay part of the path.
TEST(CommandLookup, WorkFoldersWithCommandProcessorSignsInTheirPath) {
  for (const wchar_t* folder : {L"Tom&Jerry", L"50%off%PATH%", L"a^b (x)", L"it's"}) {
    TempTree tree;
    const std::wstring odd = tree.Folder(folder);
    ScopedOverride<TempPathSource> temp{SetTempPathSource, [odd] { return odd + L"\\"; }};
    StandinsOnPath standins;
    const std::wstring tool = tree.File(L"tools\\kelpatool.exe");
    std::wstring path(32767, L'\0');
    path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), 32767));
    ::SetEnvironmentVariableW(L"PATH", (tree.Root() + L"\\tools;" + path).c_str());
    EXPECT_EQ(get_which(L"kelpatool"), tool) << testing::PrintToString(odd);
    // Nothing was written outside the work folders.
    EXPECT_EQ(ListFolder(tree.Root(), true).size(), 2u) << testing::PrintToString(ListFolder(tree.Root(), true));
  }
}

// A lookup that does not end is ended at its bound, and answers nothing.
TEST_F(InTempFolder, ALookupThatHangsIsEndedAtItsBound) {
  StandinsOnPath standins;
  ScopedOverride<DWORD> bound{SetCommandLimitMs, 300};
  ::SetEnvironmentVariableW(L"KELPA_STANDIN_WAIT_MS", L"600000");
  const std::wstring found = get_which(L"fc");
  ::SetEnvironmentVariableW(L"KELPA_STANDIN_WAIT_MS", nullptr);
  EXPECT_EQ(found, L"");
}

TEST(CommandLookup, QuoteForBatchDoublesPercentSigns) {
  EXPECT_EQ(QuoteForBatch(L"C:\\50%off\\a&b^c\\x.chk"), L"\"C:\\50%%off\\a&b^c\\x.chk\"");
}

// The lookup's files live below the temporary folder, which may hold any character (a user
// named Jörg or 김): "where" runs directly, so its answer does not depend on a code page.
TEST(CommandLookup, TemporaryFoldersOfAnyScriptFindTheCommand) {
  for (const wchar_t* folder : {L"tmp_\u00E9", L"tmp_\uD55C", L"tmp_\u00E9\\Tom&Jerry 50%"}) {
    TempTree tree;
    const std::wstring odd = tree.Folder(folder);
    ScopedOverride<TempPathSource> temp{SetTempPathSource, [odd] { return odd + L"\\"; }};
    StandinsOnPath standins;
    const std::wstring tool = tree.File(L"tools\\kelpatool.exe");
    std::wstring path(32767, L'\0');
    path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), 32767));
    ::SetEnvironmentVariableW(L"PATH", (tree.Root() + L"\\tools;" + path).c_str());
    EXPECT_EQ(get_which(L"kelpatool"), tool) << testing::PrintToString(odd);
    EXPECT_EQ(get_which(L"fc"), StandinsOnPath::Folder() + L"\\fc.exe") << testing::PrintToString(odd);
    EXPECT_EQ(get_which(L"no-such-command-kelpa"), L"") << testing::PrintToString(odd);
  }
}

// A "where.exe" in the current folder is never the one run: the search path's is (here Wine's
// own, which answers nothing), not the planted one that would name the tool.
TEST_F(InTempFolder, AWherePlantedInTheCurrentFolderIsNotRun) {
  const std::wstring planted = tree_.Folder(L"planted");
  ASSERT_TRUE(::CopyFileW((StandinsOnPath::Folder() + L"\\where.exe").c_str(), (planted + L"\\where.exe").c_str(), FALSE));
  tree_.File(L"planted\\kelpatool.exe");
  testing_support::CurrentFolder current(planted);
  ASSERT_TRUE(current.ok());
  EXPECT_EQ(get_which(L"kelpatool"), L"");
}

// A batch started without waiting runs to its end after the call: nothing ends it with the
// call's objects.
TEST_F(InTempFolder, ABatchStartedWithoutWaitingRunsToItsEnd) {
  const std::wstring marker = tree_.Path(L"marker.txt");
  ASSERT_TRUE(RunBatch(L"echo ran> " + QuoteForBatch(marker)));
  bool appeared = false;
  // A bound for a fault only: the batch ends within moments when nothing kills it.
  for (int round = 0; round < 600 && !appeared; ++round) {
    appeared = FileExists(marker);
    if (!appeared) ::Sleep(50);
  }
  EXPECT_TRUE(appeared) << "the batch was ended before it wrote its marker";
}

}  // namespace
