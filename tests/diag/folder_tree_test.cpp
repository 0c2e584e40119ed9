#include "diag/folder_tree.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "scoped_override.h"
#include "temp_tree.h"
#include "util/environment.h"

namespace {

using testing_support::FakeClock;
using testing_support::FreshProcessState;
using testing_support::ScopedOverride;
using testing_support::TempTree;

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The whole trace log of the private temporary folder, as text (one hour's file at most).
std::wstring TraceText(const TempTree& tree) {
  const std::wstring folder = tree.Path(L"Fennic.tmp\\_trace_\\WC");
  WIN32_FIND_DATAW data{};
  HANDLE find = ::FindFirstFileW((folder + L"\\*.txt").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return L"";
  ::FindClose(find);
  HANDLE h = ::CreateFileW((folder + L"\\" + data.cFileName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  std::string bytes(1 << 16, '\0');
  DWORD got = 0;
  ::ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  ::CloseHandle(h);
  return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), got / 2);
}

class FolderTree : public testing::Test {
 protected:
  TempTree tree_;
  FreshProcessState fresh_;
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
  EXPECT_EQ(TraceText(tree_), L"");
}

TEST_F(FolderTree, AFileInTheWayFailsAndTracesThePathThatCouldNotBeMade) {
  tree_.File(L"block", "a file, not a folder");
  EXPECT_FALSE(CreateFolderTree(tree_.Path(L"block\\sub\\deeper")));
  EXPECT_FALSE(IsDirectory(tree_.Path(L"block\\sub")));
  const std::wstring line = L"\tフォルダが作成できません" + tree_.Path(L"block") + L"\r\n";
  const std::wstring text = TraceText(tree_);
  ASSERT_GE(text.size(), line.size());
  EXPECT_EQ(text.substr(text.size() - line.size()), line);
}

}  // namespace
