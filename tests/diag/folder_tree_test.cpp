/*
 * Tests CreateFolderTree inside a temporary tree. The temporary path points at the tree, so any
 * trace line lands there and can be read back. Each case also gets fresh process state and a fake
 * clock. Missing folders written with backslashes or slashes are expected to be made whole with
 * nothing traced. A file in the way is expected to fail and trace the path it blocks.
 */
#include "diag/folder_tree.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "scoped_override.h"
#include "temp_tree.h"
#include "util/environment.h"
#include "file_bytes.h"

namespace {

using testing_support::FakeClock;
using testing_support::FreshProcessState;
using testing_support::ScopedOverride;
using testing_support::TempTree;

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

class FolderTree : public testing::Test {
 protected:
  TempTree tree_;
  FreshProcessState fresh_;
  // The source returns the tree root with a trailing separator, the form GetTempFolder is expected
  // to give.
  ScopedOverride<TempPathSource> temp_{&SetTempPathSource, [this] { return tree_.Root() + L"\\"; }};
  FakeClock clock_;
};

TEST_F(FolderTree, MakesEveryMissingParentWithEitherSeparatorAndTracesNothing) {
  EXPECT_TRUE(CreateFolderTree(tree_.Path(L"a\\b\\c\\d\\")));
  EXPECT_TRUE(IsDirectory(tree_.Path(L"a\\b\\c\\d")));
  std::wstring slashed = tree_.Path(L"s/t/u");
  for (auto& c : slashed)
    if (c == L'\\') c = L'/';
  EXPECT_TRUE(CreateFolderTree(slashed));
  EXPECT_TRUE(IsDirectory(tree_.Path(L"s\\t\\u")));
  EXPECT_TRUE(CreateFolderTree(tree_.Path(L"a\\b")));  // already there
  // An empty first trace text means nothing was written to the trace log.
  EXPECT_EQ(testing_support::FirstTraceText(tree_.Root()), L"");
}

TEST_F(FolderTree, AFileInTheWayFailsAndTracesThePathThatCouldNotBeMade) {
  tree_.File(L"block", "a file, not a folder");
  EXPECT_FALSE(CreateFolderTree(tree_.Path(L"block\\sub\\deeper")));
  EXPECT_FALSE(IsDirectory(tree_.Path(L"block\\sub")));
  // The line names block, the file in the way, not the deeper path asked for. Only the text's end
  // is compared, because the line's start differs from run to run.
  const std::wstring line = L"\tフォルダが作成できません" + tree_.Path(L"block") + L"\r\n";
  const std::wstring text = testing_support::FirstTraceText(tree_.Root());
  ASSERT_GE(text.size(), line.size());
  EXPECT_EQ(text.substr(text.size() - line.size()), line);
}

}  // namespace
