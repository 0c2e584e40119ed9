#include "catalogue/catalogue_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "temp_tree.h"
#include "win/seams.h"

namespace {

using testing_support::TempTree;

constexpr UINT kBuilt = WM_APP + 7;

// Sets the last-write time of every folder the model walked an hour back, as a tree looks
// that nothing has touched for a while.
void AgeFolders(const LauncherModel& model) {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t{};
  t.LowPart = now.dwLowDateTime;
  t.HighPart = now.dwHighDateTime;
  t.QuadPart -= 3600ULL * 10'000'000ULL;
  const FILETIME old{t.LowPart, t.HighPart};
  for (const auto& folder : model.WalkedFolders()) {
    win::FileHandle h(::CreateFileW(folder.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(h.valid()) << testing::PrintToString(folder);
    ASSERT_TRUE(::SetFileTime(h.get(), nullptr, nullptr, &old));
  }
}

// The program's clock, moved by the test alone; the watch's thread reads it too.
class TestClock {
 public:
  TestClock() : old_(seams::SetClock(seams::Clock{[this] { return ticks_.load(); }, nullptr})) {}
  ~TestClock() { seams::SetClock(std::move(old_)); }
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;
  void Advance(uint64_t ms) { ticks_ += ms; }

 private:
  std::atomic<uint64_t> ticks_{1'000'000};
  seams::Clock old_;
};

class CatalogueWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    roots_.quickLaunch = t_.Folder(L"ql");
    roots_.userDesktop = t_.Folder(L"ud");
    roots_.commonDesktop = t_.Folder(L"cd");
    roots_.userPrograms = t_.Folder(L"up");
    roots_.commonPrograms = t_.Folder(L"cp");
    t_.File(L"up\\Games\\Mine.lnk");
    t_.File(L"cp\\Acc\\Memo.lnk");
    window_ = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    watch_.Stop();
    ::DestroyWindow(window_);
  }

  // Waits (bounded) for the worker's next model and the message that announces it.
  SharedModel NextModel() {
    SharedModel model;
    const ULONGLONG end = ::GetTickCount64() + 60000;
    while (::GetTickCount64() < end) {
      MSG msg;
      while (::PeekMessageW(&msg, window_, kBuilt, kBuilt, PM_REMOVE)) ++posted_;
      if (!model) model = watch_.TakeModel();
      if (model && posted_ > 0) return model;
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return model;
  }

  // Waits (bounded) until the condition holds, handling the window's messages meanwhile.
  bool WaitFor(const std::function<bool()>& condition) {
    const ULONGLONG end = ::GetTickCount64() + 60000;
    while (!condition()) {
      if (::GetTickCount64() >= end) return false;
      MSG msg;
      while (::PeekMessageW(&msg, window_, kBuilt, kBuilt, PM_REMOVE)) ++posted_;
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
  }

  TestClock clock_;
  TempTree t_;
  CatalogueRoots roots_;
  HWND window_ = nullptr;
  CatalogueWatch watch_;
  int posted_ = 0;
};

TEST_F(CatalogueWatchTest, StartsFromTheModelGivenAndWalksABurstOfChangesOnce) {
  auto first = std::make_shared<const LauncherModel>(LauncherModel::Build(roots_));
  AgeFolders(*first);
  CatalogueWatch::Timing timing;
  timing.settleMs = 1500;  // longer than any pause within the burst below on a busy machine
  ASSERT_TRUE(watch_.Start(window_, kBuilt, first, timing));
  std::vector<std::wstring> burst;
  for (int i = 0; i < 100; ++i) {
    burst.push_back(t_.File(L"up\\Games\\p" + std::to_wstring(i) + L".lnk"));
    clock_.Advance(100);  // ten seconds in all: a slow installer's burst, walked once all the same
  }
  t_.File(L"cp\\Tools\\Tool.exe");

  const SharedModel model = NextModel();
  ASSERT_NE(model, nullptr);
  // Started from the model given: the burst is the only walk.
  EXPECT_EQ(watch_.Walks(), 1u);
  EXPECT_EQ(posted_, 1);
  const std::vector<std::wstring>& games = model->ProgramsOf(model->FolderIndex(t_.Path(L"up\\Games\\")));
  EXPECT_EQ(games.size(), 101u);
  for (const auto& path : burst) EXPECT_NE(std::find(games.begin(), games.end(), path), games.end());
  const int tools = model->FolderIndex(t_.Path(L"cp\\Tools\\"));
  ASSERT_GE(tools, 0);
  EXPECT_EQ(model->ProgramsOf(tools), std::vector<std::wstring>{t_.Path(L"cp\\Tools\\Tool.exe")});
  // The new folder is watched from now on: a change in it makes the next model.
  const std::wstring later = t_.File(L"cp\\Tools\\Later.lnk");
  const SharedModel next = NextModel();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(watch_.Walks(), 2u);
  const std::vector<std::wstring>& tools2 = next->ProgramsOf(next->FolderIndex(t_.Path(L"cp\\Tools\\")));
  EXPECT_NE(std::find(tools2.begin(), tools2.end(), later), tools2.end());
}

TEST_F(CatalogueWatchTest, AFolderMadeInABurstIsWatchedAtOnceAndAStreamThatNeverSettlesIsWalkedAtLast) {
  auto first = std::make_shared<const LauncherModel>(LauncherModel::Build(roots_));
  AgeFolders(*first);
  CatalogueWatch::Timing timing;
  timing.settleMs = 600000;  // never settles while the test runs: only the longest burst ends it
  timing.longestMs = 1000;
  ASSERT_TRUE(watch_.Start(window_, kBuilt, first, timing));
  ASSERT_TRUE(WaitFor([&] { return watch_.WatchedFolders() == first->WalkedFolders().size(); }));
  const size_t watched = watch_.WatchedFolders();
  // A folder with one inside it: both watched before any walk, so that what is written into
  // them is part of the burst.
  t_.Folder(L"up\\New");
  t_.Folder(L"up\\New\\Deep");
  EXPECT_TRUE(WaitFor([&] { return watch_.WatchedFolders() == watched + 2; })) << watch_.WatchedFolders();
  EXPECT_EQ(watch_.Walks(), 0u);
  EXPECT_EQ(watch_.TakeModel(), nullptr);
  const std::wstring deep = t_.File(L"up\\New\\Deep\\Deep.lnk");
  // The burst has gone on for longer than the longest by the program's clock: the next look
  // at it (here at the next new folder) ends it.
  clock_.Advance(timing.longestMs);
  t_.Folder(L"up\\New\\Later");
  const SharedModel model = NextModel();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(watch_.Walks(), 1u);
  const std::vector<std::wstring>& programs = model->ProgramsOf(model->FolderIndex(t_.Path(L"up\\New\\")));
  EXPECT_EQ(programs, std::vector<std::wstring>{deep});
}

TEST_F(CatalogueWatchTest, AChangeAfterTheModelsWalkAndBeforeTheWatchStartedIsNotMissed) {
  auto first = std::make_shared<const LauncherModel>(LauncherModel::Build(roots_));
  AgeFolders(*first);
  const std::wstring late = t_.File(L"up\\Late.lnk");
  ASSERT_TRUE(watch_.Start(window_, kBuilt, first));
  const SharedModel model = NextModel();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(watch_.Walks(), 1u);
  const std::vector<std::wstring>& programs = model->ProgramsOf(-1);
  EXPECT_NE(std::find(programs.begin(), programs.end(), late), programs.end());
}

// Below the roots too: a shortcut written into a folder the model's walk had listed already,
// or into a folder made since, before the folders were watched, is in the first model.
TEST_F(CatalogueWatchTest, AChangeInAFolderBelowTheRootsBetweenTheWalkAndTheWatchIsNotMissed) {
  const struct {
    const char* name;
    const wchar_t* folder;
    const wchar_t* file;
  } cases[] = {{"a folder the walk listed", L"up\\Games\\", L"up\\Games\\Late.lnk"},
               {"a folder made since", L"up\\Fresh\\", L"up\\Fresh\\Late.lnk"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = std::make_shared<const LauncherModel>(LauncherModel::Build(roots_));
    AgeFolders(*first);
    const std::wstring late = t_.File(c.file);
    posted_ = 0;
    ASSERT_TRUE(watch_.Start(window_, kBuilt, first));
    const SharedModel model = NextModel();
    ASSERT_NE(model, nullptr);
    const int folder = model->FolderIndex(t_.Path(c.folder));
    ASSERT_GE(folder, 0);
    const std::vector<std::wstring>& programs = model->ProgramsOf(folder);
    EXPECT_NE(std::find(programs.begin(), programs.end(), late), programs.end());
    watch_.Stop();
  }
}

TEST_F(CatalogueWatchTest, WithoutAModelItWalksFirst) {
  ASSERT_TRUE(watch_.Start(window_, kBuilt, nullptr));
  // No model: the shell's own roots are walked, whatever they hold.
  const SharedModel model = NextModel();
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(model->Complete());
  EXPECT_EQ(watch_.Walks(), 1u);
}

}  // namespace
