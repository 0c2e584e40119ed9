#include "util/use_record.h"

#include <gtest/gtest.h>

#include <string>

#include "file_bytes.h"
#include "scoped_override.h"
#include "temp_tree.h"

namespace {

using testing_support::FakeClock;
using testing_support::TempTree;

constexpr int64_t kDay = 24 * 3600;

TEST(UseRecord, RecencyAndFrequencyTogether) {
  FakeClock clock;
  UseRecord uses;
  EXPECT_EQ(uses.Score(L"C:\\a.lnk"), 0.0);
  // a: five openings a month and a half ago; b: one, yesterday; c: two, a week ago.
  for (int i = 0; i < 5; ++i) uses.Count(L"C:\\a.lnk");
  clock.AdvanceSeconds(37 * kDay);
  uses.Count(L"C:\\c.lnk");
  uses.Count(L"C:\\c.lnk");
  clock.AdvanceSeconds(7 * kDay);
  uses.Count(L"C:\\b.lnk");
  clock.AdvanceSeconds(kDay);
  const double a = uses.Score(L"C:\\a.lnk"), b = uses.Score(L"C:\\b.lnk"), c = uses.Score(L"C:\\c.lnk");
  EXPECT_GT(c, b) << "two a week ago outweigh one yesterday";
  EXPECT_GT(b, a) << "one yesterday outweighs five six weeks ago";
  EXPECT_GT(a, 0.0);
  // Opened once more now, a is ahead of b again.
  uses.Count(L"C:\\a.lnk");
  EXPECT_GT(uses.Score(L"C:\\a.lnk"), uses.Score(L"C:\\c.lnk"));
}

class UseRecordFile : public ::testing::Test {
 protected:
  std::wstring File() const { return tree_.Path(L"Kelpa.user.use.txt"); }
  TempTree tree_;
  FakeClock clock_;
};

TEST_F(UseRecordFile, WrittenWholeAtEachOpeningAndReadBack) {
  {
    UseRecord uses(File());
    EXPECT_FALSE(uses.Load()) << "missing";
    EXPECT_TRUE(uses.Count(L"C:\\P\\メモ帳.lnk"));
    clock_.AdvanceSeconds(60);
    EXPECT_TRUE(uses.Count(L"C:\\P\\Notepad.lnk"));
    EXPECT_TRUE(uses.Count(L"C:\\P\\Notepad.lnk"));
  }
  UseRecord again(File());
  EXPECT_TRUE(again.Load());
  EXPECT_EQ(again.Size(), 2u);
  EXPECT_NEAR(again.Score(L"C:\\P\\Notepad.lnk"), 2.0, 0.01);
  EXPECT_NEAR(again.Score(L"C:\\P\\メモ帳.lnk"), 1.0, 0.01);
  // No temporary file is left beside it.
  EXPECT_EQ(testing_support::FilesIn(tree_.Root() + L"\\", L".tmp").size(), 0u);
}

TEST_F(UseRecordFile, KeepsAThousandPathsDroppingTheLeastUsed) {
  {
    UseRecord uses;
    // Path 0 is used twice, the others once each, later and later.
    uses.Count(L"C:\\p0.lnk");
    uses.Count(L"C:\\p0.lnk");
    for (int i = 1; i <= 1000; ++i) {
      clock_.AdvanceSeconds(1);
      uses.Count(L"C:\\p" + std::to_wstring(i) + L".lnk");
    }
    EXPECT_EQ(uses.Size(), UseRecord::kMostPaths);
    EXPECT_GT(uses.Score(L"C:\\p0.lnk"), 0.0) << "used most";
    EXPECT_EQ(uses.Score(L"C:\\p1.lnk"), 0.0) << "used least: the first to go";
    EXPECT_GT(uses.Score(L"C:\\p1000.lnk"), 0.0) << "the one just opened stays";
  }
  // A file of more (written by hand) is read down to the bound, the least used dropped.
  std::string text = "Kelpa menu use record 1\r\n";
  for (int i = 1; i <= 1100; ++i)
    text += std::to_string(i * 10) + "\t" + std::to_string(clock_.Seconds()) + "\tC:\\q" + std::to_string(i) + ".lnk\r\n";
  testing_support::WriteBytes(File(), text);
  UseRecord read(File());
  EXPECT_TRUE(read.Load());
  EXPECT_EQ(read.Size(), UseRecord::kMostPaths);
  EXPECT_EQ(read.Score(L"C:\\q100.lnk"), 0.0);
  EXPECT_GT(read.Score(L"C:\\q101.lnk"), 0.0);
  EXPECT_TRUE(read.Count(L"C:\\new.lnk"));
  UseRecord again(File());
  EXPECT_TRUE(again.Load());
  EXPECT_EQ(again.Size(), UseRecord::kMostPaths);
  EXPECT_GT(again.Score(L"C:\\new.lnk"), 0.0);
}

TEST_F(UseRecordFile, ADamagedRecordIsIgnoredAndWrittenAgain) {
  struct Case {
    const char* name;
    std::string bytes;
    size_t kept;
  } const cases[] = {
      {"not a record", std::string("\xFF\xFE garbage \x00\x01", 14), 0},
      {"a bad line among good ones",
       "Kelpa menu use record 1\r\n2000\t100\tC:\\a.lnk\r\nx\ty\r\n-5\t1\tC:\\b.lnk\r\n1000\t100\tC:\\c.lnk\r\n", 2},
      {"a cut line", "Kelpa menu use record 1\r\n2000\t100\tC:\\a.lnk\r\n1000\t10", 1},
      {"empty", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::WriteBytes(File(), c.bytes);
    UseRecord uses(File());
    EXPECT_FALSE(uses.Load());
    EXPECT_EQ(uses.Size(), c.kept);
    // Written again without what could not be read.
    UseRecord reread(File());
    EXPECT_TRUE(reread.Load());
    EXPECT_EQ(reread.Size(), c.kept);
  }
}

TEST_F(UseRecordFile, AFolderThatCannotBeWrittenCostsOnlyTheRecord) {
  // The record's folder is a file: nothing can be written below it.
  const std::wstring blocked = tree_.File(L"blocked") + L"\\Kelpa.user.use.txt";
  UseRecord uses(blocked);
  EXPECT_FALSE(uses.Load());
  EXPECT_FALSE(uses.Count(L"C:\\a.lnk"));
  EXPECT_GT(uses.Score(L"C:\\a.lnk"), 0.0) << "still counted for this run";
}

}  // namespace
