/*
 * Checks how a web address becomes a local file path, from the bare name through its place in the
 * download folder, and how backups of a page are named and made, all inside temporary folders.
 */
#include "update/local_names.h"

#include <gtest/gtest.h>

#include "scoped_override.h"
#include "temp_tree.h"
#include "util/environment.h"
#include "util/file_system.h"

namespace {

using testing_support::ScopedOverride;
using testing_support::TempTree;

// Dots in the server and folders become "_" and a port becomes its own folder. "?", "&", "+" and
// "%" start folders while "=" becomes "_". A page without a kept extension gets "_.htm", or
// "_.html" for ".pdf".
TEST(LocalName, AddressShapes) {
  struct Case {
    const wchar_t *address, *expected;
  } const cases[] = {
      {L"//a.b/Fennic/download/", L"_\\\\a_b\\Fennic\\download\\_.htm"},
      {L"//a.b/x/page.php?id=3&y=4", L"_\\\\a_b\\x\\page_php\\id_3\\y_4\\_.htm"},
      {L"//a.b/f.zip", L"_\\\\a_b\\f.zip"},
      {L"//a.b/report.pdf", L"_\\\\a_b\\report_pdf\\_.html"},
      {L"https://a.b/Fennic/download/", L"_\\\\a_b\\Fennic\\download\\_.htm"},
      {L"http://a.b:8080/x/Index.HTML", L"_\\\\a_b\\8080\\x\\Index.HTML"},
      {L"//a.b/q?x=1+2&p=%41", L"_\\\\a_b\\q\\x_1\\2\\p_\\41\\_.htm"},
      {L"//127.0.0.1:5000/Fennic/download/", L"_\\\\127_0_0_1\\5000\\Fennic\\download\\_.htm"},
  };
  for (const Case& c : cases) EXPECT_EQ(LocalName(c.address), c.expected) << c.address;
}

TEST(LocalName, LongNamesAreShortenedBeforeTheDotRules) {
  std::wstring address = L"//a.b";
  for (int i = 0; i < 12; ++i) address += L"/folder" + std::to_wstring(i) + L".d";
  address += L"/page.htm";
  const std::wstring name = LocalName(address);
  EXPECT_LE(name.size(), 100u);
  // The shortener keeps the first folder and the last ones; its "..." mark passes the dot rules as "_".
  EXPECT_EQ(name.substr(0, 19), L"_\\\\a_b\\folder0_d\\_\\") << name;
  EXPECT_EQ(name.find(L"folder1_d"), std::wstring::npos) << name;
  EXPECT_EQ(name.substr(name.size() - 9), L"\\page.htm");
  // Every folder part has lost its ".d"; only the last part keeps its dot.
  EXPECT_EQ(name.substr(0, name.rfind(L'\\')).find(L".d"), std::wstring::npos) << name;
}

TEST(NetworkPath, SchemesGoAndTwoSlashesLead) {
  EXPECT_EQ(NetworkPath(L"https://a.b/x"), L"//a.b/x");
  EXPECT_EQ(NetworkPath(L"http://a.b/x"), L"//a.b/x");
  EXPECT_EQ(NetworkPath(L"/a.b/x"), L"//a.b/x");
  EXPECT_EQ(NetworkPath(L"a.b/x"), L"//a.b/x");
}

class Backups : public ::testing::Test {
 protected:
  TempTree tree_;
};

TEST_F(Backups, NumberedNamesCountUpAndMoveAsideUsesTheFirstFree) {
  const std::wstring page = tree_.File(L"d\\_.htm", "one");
  // Three digits go before the extension, and the first free number is taken.
  EXPECT_EQ(NumberedName(page), tree_.Path(L"d\\_.000.htm"));
  tree_.File(L"d\\_.000.htm");
  EXPECT_EQ(NumberedName(page), tree_.Path(L"d\\_.001.htm"));
  ASSERT_TRUE(MoveAside(page));
  EXPECT_FALSE(FileExists(page));
  // The 3 bytes of "one" now sit under the 001 name.
  EXPECT_EQ(F_Stat(tree_.Path(L"d\\_.001.htm")).GetSize(), 3);
  EXPECT_FALSE(MoveAside(page));  // nothing left to move
  // A name without an extension gets the number appended.
  EXPECT_EQ(NumberedName(tree_.Path(L"d\\noext")), tree_.Path(L"d\\noext.000"));
}

TEST(CachePath, LiesInTheDownloadFolderWhichItCreates) {
  TempTree tree;
  ScopedOverride<TempPathSource> temp{SetTempPathSource, [root = tree.Root()] { return root + L"\\"; }};
  const std::wstring path = CachePath(L"//a.b/Fennic/download/");
  // The local name's leading double backslash appears as a single one under Fennic.tmp\I_Read.
  EXPECT_EQ(path, tree.Root() + L"\\Fennic.tmp\\I_Read\\_\\a_b\\Fennic\\download\\_.htm");
  EXPECT_TRUE(IsFolder(tree.Root() + L"\\Fennic.tmp\\I_Read\\_\\a_b\\Fennic\\download"));
}

}  // namespace
