#include "util/work_folder.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>

#include "scoped_override.h"
#include "temp_tree.h"
#include "util/environment.h"
#include "util/file_system.h"
#include "util/system.h"

namespace {

// The title the test program's own version block records (version_test.rc), not its file name.
constexpr wchar_t kTitle[] = L"recorded-name";
// The fall-back below the common documents takes the program file's own title instead.
constexpr wchar_t kFileTitle[] = L"util_tests";

// The temporary folder answered as the system would, below a fresh test tree.
class WorkFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = tree_.Folder(L"temp");
    UseTemp(temp_);
  }

  // The fixture's override puts the system's answer back at the end, whatever was used.
  void UseTemp(const std::wstring& folder) {
    SetTempPathSource([folder] { return folder; });
  }

  testing_support::TempTree tree_;
  std::wstring temp_;  // with its trailing backslash
  testing_support::ScopedOverride<TempPathSource> source_{&SetTempPathSource, TempPathSource()};
};

TEST_F(WorkFolder, NamedFolderIsMadeWithoutTrailingBackslash) {
  const std::wstring expected = temp_ + L"Fennic.tmp\\I_Read";
  ASSERT_FALSE(IsFolder(expected));
  EXPECT_EQ(GetNamedWorkFolder(L"I_Read"), expected);
  EXPECT_TRUE(IsFolder(expected));
  // Asked again, the existing folder gives the same answer.
  EXPECT_EQ(GetNamedWorkFolder(L"I_Read"), expected);
}

TEST_F(WorkFolder, TemporaryFolderWithoutBackslashGetsOne) {
  std::wstring bare = temp_;
  bare.pop_back();
  UseTemp(bare);
  EXPECT_EQ(GetNamedWorkFolder(L"_trace_"), temp_ + L"Fennic.tmp\\_trace_");
  EXPECT_EQ(GetWorkFolderPath(), temp_ + L"Fennic.tmp\\" + kTitle + L"\\");
}

TEST_F(WorkFolder, ProgramFolderIsNamedAfterItsTitleAndMadeOnlyByGetWorkFolder) {
  const std::wstring expected = temp_ + L"Fennic.tmp\\" + kTitle + L"\\";
  testing::internal::CaptureStderr();  // get_arv may report a missing argument list
  const std::wstring path = GetWorkFolderPath();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(path, expected);
  EXPECT_FALSE(IsFolder(expected));

  EXPECT_EQ(GetWorkFolder(), expected);
  EXPECT_TRUE(IsFolder(expected));
}

TEST_F(WorkFolder, UnwritableTemporaryFolderFallsBackBelowCommonDocuments) {
  // A folder cannot be made below a plain file.
  const std::wstring blocked = tree_.File(L"plain file") + L"\\below\\";
  UseTemp(blocked);

  std::wstring docs = GetSpecialFolder(CSIDL_COMMON_DOCUMENTS);
  ASSERT_FALSE(docs.empty());
  if (docs.back() != L'\\') docs += L'\\';
  const std::wstring got = GetWorkFolder();
  EXPECT_EQ(got, docs + L"Temp\\Temp\\Fennic.tmp\\" + kFileTitle + L"\\");
  EXPECT_EQ(got.rfind(docs, 0), 0u) << got;
  EXPECT_NE(got.find(L"\\Temp\\Temp\\Fennic.tmp\\"), std::wstring::npos) << got;
  EXPECT_EQ(got.back(), L'\\');

  // A named folder keeps its path although it cannot be made.
  const std::wstring named = GetNamedWorkFolder(L"I_Read");
  EXPECT_EQ(named, blocked + L"Fennic.tmp\\I_Read");
  EXPECT_FALSE(IsFolder(named));
}

TEST(JoinFolder, AddsABackslashOnlyWhereNeeded) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"C:\\Temp", L"Fennic.tmp", L"C:\\Temp\\Fennic.tmp"},
      {L"C:\\Temp\\", L"Fennic.tmp", L"C:\\Temp\\Fennic.tmp"},
      {L"C:\\", L"x", L"C:\\x"},
      {L"C:\\Temp", L"", L"C:\\Temp\\"},    // how a trailing backslash is put on
      {L"C:\\Temp\\", L"", L"C:\\Temp\\"},  // and not doubled
      {L"\\\\server\\share", L"dir", L"\\\\server\\share\\dir"},
      {L"", L"Temp", L"Temp"},  // no folder to join to: no root made up
      {L"", L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinFolder(c.a, c.b), c.expected) << c.a << L" + " << c.b;
}

}  // namespace
