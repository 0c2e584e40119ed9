/*
 * Tests two writers of text lists. WriteTextList writes one list as a UTF-16 file named after the
 * fake clock's local time of day. RecordWriter passes each recorded list to a write function on
 * its own thread, in the order asked. RecordedLists stands in for the disk: its sink stores every
 * list and the writing thread's id under a lock, so the test thread can read both while the writer
 * runs. The last case refuses the writer's thread and expects each write to happen at once on the
 * caller's thread.
 */
#include "catalogue/text_list.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <cwctype>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "scoped_override.h"
#include "temp_tree.h"

namespace {

using testing_support::ReadBytes;
using testing_support::Utf16File;

using testing_support::TempTree;
using Lines = std::vector<std::wstring>;

using testing_support::FilesIn;

// A moment of the program's clock, and its local time of day as HHMMSS by the C run-time.
constexpr int64_t kMoment = 1'700'049'600;
// The name is built with the C run-time rather than the program's helpers, so it follows the
// machine's time zone. For example, 09:05:03 local time gives 090503.
std::wstring ClockName(int64_t seconds) {
  __time64_t t = seconds;
  struct tm local {};
  _localtime64_s(&local, &t);
  wchar_t text[16];
  swprintf(text, 16, L"%02d%02d%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// With no lines, the file holds only FF FE, the UTF-16 little-endian byte order mark. The folder
// string ends in a separator, so the name is appended directly.
TEST(WriteTextList, AnEmptyListGivesJustTheByteOrderMarkInAFileNamedAfterTheTime) {
  testing_support::FakeClock clock(kMoment);
  TempTree t;
  const std::wstring folder = t.Folder(L"day");
  EXPECT_TRUE(WriteTextList(folder, {}));
  EXPECT_EQ(FilesIn(folder), Lines{ClockName(kMoment) + L".txt"});
  EXPECT_EQ(ReadBytes(folder + ClockName(kMoment) + L".txt"), std::string("\xFF\xFE"));
}

TEST(WriteTextList, ListsWrittenInTheSameSecondLeaveOneFileWithTheLaterListAndANewSecondANewFile) {
  const Lines folders{L"C:\\Users\\me\\Desktop", L"C:\\ProgramData\\スタート"};
  const Lines programs{L"C:\\Users\\me\\Desktop\\Tool.lnk"};
  testing_support::FakeClock clock(kMoment);
  TempTree t;
  const std::wstring folder = t.Folder(L"day");
  const std::wstring first = ClockName(kMoment) + L".txt", next = ClockName(kMoment + 1) + L".txt";
  ASSERT_TRUE(WriteTextList(folder, folders));
  // 999 ms on is still the same second, so the next list takes the same name and replaces the
  // file's content instead of adding to it.
  clock.AdvanceMs(999);
  ASSERT_TRUE(WriteTextList(folder, programs));
  EXPECT_EQ(FilesIn(folder), Lines{first});
  EXPECT_EQ(ReadBytes(folder + first), Utf16File(L"C:\\Users\\me\\Desktop\\Tool.lnk\r\n"));
  // One more millisecond crosses into the next second: a second file appears and the first keeps
  // the program list.
  clock.AdvanceMs(1);
  ASSERT_TRUE(WriteTextList(folder, folders));
  Lines files = FilesIn(folder);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (Lines{first, next}));
  EXPECT_EQ(ReadBytes(folder + next), Utf16File(L"C:\\Users\\me\\Desktop\r\nC:\\ProgramData\\スタート\r\n"));
  EXPECT_EQ(ReadBytes(folder + first), Utf16File(L"C:\\Users\\me\\Desktop\\Tool.lnk\r\n"));
}

// The writer's lists as they reach the disk: in the order asked, each on the writer's thread.
class RecordedLists {
 public:
  // The sink always reports success and runs on whatever thread the writer uses, so both vectors
  // are guarded.
  RecordWriter::Write Sink() {
    return [this](const Lines& list) {
      std::lock_guard<std::mutex> hold(lock_);
      written_.push_back(list);
      threads_.push_back(::GetCurrentThreadId());
      return true;
    };
  }
  std::vector<Lines> Written() {
    std::lock_guard<std::mutex> hold(lock_);
    return written_;
  }
  std::vector<DWORD> Threads() {
    std::lock_guard<std::mutex> hold(lock_);
    return threads_;
  }

 private:
  std::mutex lock_;
  std::vector<Lines> written_;
  std::vector<DWORD> threads_;
};

// The 200 pairs make a long backlog, with every seventh program list 3000 lines long. The writes
// must still reach the disk unchanged and in order by the time Stop returns.
TEST(RecordWriter, WritesEveryListAskedForInOrderBehindTheCallerAndAllOfThemByItsStop) {
  RecordedLists disk;
  std::vector<Lines> asked;
  {
    RecordWriter writer(disk.Sink());
    for (int i = 0; i < 200; ++i) {
      // A folder list, then a program list, as a fill asks for them; the second one is long.
      asked.push_back(Lines{L"C:\\Start\\" + std::to_wstring(i) + L"\\"});
      asked.push_back(Lines(i % 7 == 0 ? 3000 : 2, L"C:\\Start\\p" + std::to_wstring(i) + L".lnk"));
    }
    for (const Lines& list : asked) writer.Record(std::make_shared<const Lines>(list));
    writer.Stop();
    EXPECT_EQ(disk.Written(), asked);
    // Asked again after its stop: written as well, by the destructor's stop at the latest.
    writer.Record(std::make_shared<const Lines>(Lines{L"C:\\Later.lnk"}));
  }
  asked.push_back(Lines{L"C:\\Later.lnk"});
  EXPECT_EQ(disk.Written(), asked);
  // Each write ran on a thread other than the test's.
  for (DWORD thread : disk.Threads()) EXPECT_NE(thread, ::GetCurrentThreadId());
}

// The deleter records the thread it ran on and how many lists were already written. The test
// expects the writer's thread, after the one list recorded before Release.
TEST(RecordWriter, LetsGoOfWhatItIsHandedOnItsThreadAfterTheListsAskedBefore) {
  RecordedLists disk;
  std::mutex lock;
  DWORD freedOn = 0;
  size_t writtenWhenFreed = 0;
  {
    RecordWriter writer(disk.Sink());
    writer.Record(std::make_shared<const Lines>(Lines{L"C:\\A.lnk"}));
    // The deleter runs on another thread, so its results are written under the lock the test later
    // reads them with.
    std::shared_ptr<const int> old(new int(1), [&](const int* p) {
      std::lock_guard<std::mutex> hold(lock);
      freedOn = ::GetCurrentThreadId();
      writtenWhenFreed = disk.Written().size();
      delete p;
    });
    writer.Release(std::move(old));
    writer.Stop();
  }
  std::lock_guard<std::mutex> hold(lock);
  EXPECT_NE(freedOn, 0u);
  EXPECT_NE(freedOn, ::GetCurrentThreadId());
  EXPECT_EQ(writtenWhenFreed, 1u);
}

// For the case's length, the override refuses to start the thread named list records. Record must
// then write before it returns, on the test's own thread.
TEST(RecordWriter, WithoutAThreadWritesAtOnce) {
  testing_support::ScopedOverride<WorkerThread::StartRefusal> refuse{
      &WorkerThread::SetStartRefusal, [](const std::wstring& name) { return name == L"list records"; }};
  RecordedLists disk;
  RecordWriter writer(disk.Sink());
  writer.Record(std::make_shared<const Lines>(Lines{L"C:\\A.lnk"}));
  EXPECT_EQ(disk.Written(), std::vector<Lines>{Lines{L"C:\\A.lnk"}});
  EXPECT_EQ(disk.Threads(), std::vector<DWORD>{::GetCurrentThreadId()});
}

}  // namespace
