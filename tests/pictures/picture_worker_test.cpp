// The picture worker on its own: the order it takes jobs in, how it answers, look-ups that
// record what is missing, and a start that cannot have all its threads.
#include "pictures/picture_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "pictures/metafile_cache.h"
#include "pictures/picture_support.h"
#include "scoped_override.h"
#include "temp_tree.h"
#include "util/file_system.h"
#include "util/worker_thread.h"
#include "win/messages.h"
#include "win/window.h"
#include "worker_support.h"

namespace {

using testing_support::CacheClearedAround;
using testing_support::GatedRecorder;
using testing_support::PumpUntil;
using testing_support::RecordingJobs;
using testing_support::ScopedOverride;
using testing_support::TempTree;
using testing_support::WorkerWith;

// A window of the test's own that the worker's answers are posted to.
struct Target {
  win::ReflectingHost window{WS_OVERLAPPEDWINDOW | WS_VISIBLE};
  [[nodiscard]] HWND Hwnd() const { return window.Hwnd(); }
};

// The system gives the first `given` picture threads and then no more.
struct ThreadsRunOut {
  explicit ThreadsRunOut(int given)
      : refusal(WorkerThread::SetStartRefusal, [this, given](const std::wstring& name) {
          return name == L"picture thread" && ++asked > given;
        }) {}
  int asked = 0;
  std::vector<std::wstring> reported;
  ScopedOverride<WorkerThread::StartRefusal> refusal;
  ScopedOverride<win::FailureReporter> reporter{win::SetFailureReporter,
                                                 [this](const std::wstring& line) { reported.push_back(line); }};
};

TEST(PictureWorker, AThreadThatCannotStartStopsThoseThatDidAndIsReported) {
  for (int given : {0, 1, 2}) {
    ThreadsRunOut out(given);
    // Threads left joinable here would end the whole process instead of the constructor.
    EXPECT_THROW(PictureWorker(PictureWorker::Recorder{}, std::chrono::milliseconds(1000), 3), std::system_error)
        << given;
    EXPECT_EQ(out.asked, given + 1);
    ASSERT_EQ(out.reported.size(), 1u) << given;
    EXPECT_EQ(out.reported[0].rfind(L"picture thread: no thread: ", 0), 0u);
  }
  // With threads to be had again, a worker starts whole.
  PictureWorker worker(PictureWorker::Recorder{}, std::chrono::milliseconds(1000), 3);
  EXPECT_TRUE(worker.Idle());
}


// Jobs that render count cells of one picture for entries 0 to count - 1.
std::vector<PictureWorker::Job> CellJobs(const std::wstring& picture, int count, bool onTheScreen, SIZE cell = {20, 18}) {
  std::vector<PictureWorker::Job> jobs;
  for (int i = 0; i < count; ++i) jobs.push_back(PictureWorker::Job{i, std::wstring(), picture, false, cell, onTheScreen});
  return jobs;
}

// Cells on the screen are rendered before the rest of the work of the list.
TEST(PictureWorker, CellsOnTheScreenGoFirstAndTheirOutcomesWaitForTheList) {
  TempTree t;
  std::vector<std::wstring> files;
  for (int i = 0; i < 4; ++i) files.push_back(t.File(L"o\\tool" + std::to_wstring(i) + L".exe"));
  CacheClearedAround cleaner{files};
  GatedRecorder recorder;
  auto worker = WorkerWith(recorder);
  Target host;
  recorder.Hold();
  const UINT answer = kelpa_msg::PictureRecorded();
  worker->Submit(host.Hwnd(), answer, 5, RecordingJobs(files, 3));
  ASSERT_TRUE(recorder.WaitForArrivals(1));
  worker->Add(host.Hwnd(), answer, 5,
              {PictureWorker::Job{3, files[3], MetafileCache().CachePath(files[3]), true, SIZE{20, 18}, true}});
  recorder.Release();
  EXPECT_TRUE(PumpUntil([&] { return worker->Idle(); }));
  EXPECT_EQ(recorder.Order(), (std::vector<std::wstring>{files[0], files[3], files[1], files[2]}));
  const std::vector<PictureWorker::Outcome> outcomes = worker->TakeOutcomes(host.Hwnd());
  ASSERT_EQ(outcomes.size(), 4u);
  EXPECT_EQ(outcomes[1].position, 3u) << "an added job follows the jobs before it";
  EXPECT_EQ(outcomes[1].rendered.pixels.size(), 20u * 18u) << "its cell was rendered after the recording";
  EXPECT_TRUE(outcomes[0].rendered.pixels.empty()) << "no cell was asked for";
  EXPECT_TRUE(worker->TakeOutcomes(host.Hwnd()).empty()) << "outcomes are handed out once";
}


// Pictures coming back queue one message for the list, not one each: the user's keys and the
// paint come after posted messages. Once the list has taken them, the next one posts again.
TEST(PictureWorker, PicturesComeBackByOneMessageUntilTheListTakesThem) {
  TempTree t;
  const std::wstring red = testing_support::RecordRedSquare(t.Path(L"told\\red.emf"));
  Target host;
  auto worker = std::make_shared<PictureWorker>(PictureWorker::Recorder{}, std::nullopt, 1);
  const UINT answer = kelpa_msg::PictureRecorded();
  auto cells = [&red](int count) { return CellJobs(red, count, true); };
  // Waits for the worker without taking anything from the queue, then counts the answers there.
  auto answersQueued = [&] {
    const ULONGLONG end = ::GetTickCount64() + 20000;
    while (!worker->Idle() && ::GetTickCount64() < end) ::Sleep(1);
    int count = 0;
    MSG msg;
    while (::PeekMessageW(&msg, host.Hwnd(), answer, answer, PM_REMOVE)) ++count;
    return count;
  };
  worker->Submit(host.Hwnd(), answer, 4, cells(6));
  EXPECT_EQ(answersQueued(), 1);
  worker->Add(host.Hwnd(), answer, 4, cells(2));
  EXPECT_EQ(answersQueued(), 0) << "the outcomes before are not taken yet";
  EXPECT_EQ(worker->TakeOutcomes(host.Hwnd()).size(), 8u);
  worker->Add(host.Hwnd(), answer, 4, cells(3));
  EXPECT_EQ(answersQueued(), 1) << "taken, the next outcome is told again";
  EXPECT_EQ(worker->TakeOutcomes(host.Hwnd()).size(), 3u);
}

// Cells rendered ahead of the paint, below the screen, tell the list once, when the last is done:
// a long list rendered ahead does not keep the user-interface thread busy. The cells on the
// screen tell it as soon as the last of them is done, so that it paints them once.
TEST(PictureWorker, CellsRenderedAheadTellTheListOnceAndCellsOnTheScreenAtOnce) {
  TempTree t;
  const std::wstring red = testing_support::RecordRedSquare(t.Path(L"ahead\\red.emf"));
  const std::vector<std::wstring> files{t.File(L"ahead\\tool.exe")};
  CacheClearedAround cleaner{files};
  GatedRecorder recorder;
  auto worker = WorkerWith(recorder);
  Target host, other;
  const UINT answer = kelpa_msg::PictureRecorded();
  recorder.Hold();
  worker->Submit(other.Hwnd(), answer, 1, RecordingJobs(files, 1));
  ASSERT_TRUE(recorder.WaitForArrivals(1)) << "the only thread is held";
  // Large cells, so that each takes the worker a while.
  constexpr int kCells = 40;
  worker->Submit(host.Hwnd(), answer, 2, CellJobs(red, kCells, false, SIZE{160, 160}));
  worker->PreferFrom(host.Hwnd(), 8, 9);
  recorder.Release();
  // Each message is taken as soon as it comes, so that none stands for another.
  std::vector<LPARAM> told;
  size_t taken = 0;
  const ULONGLONG end = ::GetTickCount64() + 20000;
  while (!(taken == kCells && worker->Idle()) && ::GetTickCount64() < end) {
    MSG msg;
    if (::PeekMessageW(&msg, host.Hwnd(), answer, answer, PM_REMOVE)) {
      told.push_back(msg.lParam);
      taken += worker->TakeOutcomes(host.Hwnd()).size();
    } else {
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_POSTMESSAGE);
    }
  }
  EXPECT_EQ(taken, static_cast<size_t>(kCells));
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.front(), 9) << "the cells on the screen tell the list once both are done";
  // The screen shows entries 8 and 9; the rest go from 10 down, then from 7 up to 0, the last.
  for (LPARAM position : told) EXPECT_TRUE(position == 9 || position == 0) << position;
}

// A cell on the screen in one list goes before the recordings another list handed over first.
TEST(PictureWorker, ACellOnTheScreenGoesBeforeAnotherListsWork) {
  TempTree t;
  std::vector<std::wstring> files;
  for (int i = 0; i < 4; ++i) files.push_back(t.File(L"lists\\tool" + std::to_wstring(i) + L".exe"));
  CacheClearedAround cleaner{files};
  GatedRecorder recorder;
  auto worker = WorkerWith(recorder);
  Target first, second;
  const UINT answer = kelpa_msg::PictureRecorded();
  recorder.Hold();
  worker->Submit(first.Hwnd(), answer, 1, RecordingJobs(files, 3));
  ASSERT_TRUE(recorder.WaitForArrivals(1));
  worker->Add(second.Hwnd(), answer, 1, {PictureWorker::Job{0, files[3], MetafileCache().CachePath(files[3]), true, {}, true}});
  recorder.Release();
  EXPECT_TRUE(PumpUntil([&] { return worker->Idle(); }));
  EXPECT_EQ(recorder.Order(), (std::vector<std::wstring>{files[0], files[3], files[1], files[2]}));
}


// Two threads take turns at one list's work: every job is done and answered once, also the
// last ones, which finish while the other thread has nothing left to take, and the cells
// rendered ahead, which only one of the threads takes.
TEST(PictureWorker, TwoThreadsAnswerEveryJobOnce) {
  TempTree t;
  std::vector<std::wstring> files;
  for (int i = 0; i < 12; ++i) files.push_back(t.File(L"two\\tool" + std::to_wstring(i) + L".exe"));
  CacheClearedAround cleaner{files};
  const std::wstring red = testing_support::RecordRedSquare(t.Path(L"two\\red.emf"));
  Target host;
  auto worker = std::make_shared<PictureWorker>(PictureWorker::Recorder{}, std::nullopt, 2);
  std::vector<PictureWorker::Job> jobs = RecordingJobs(files, 12, SIZE{20, 18});
  for (int i = 12; i < 16; ++i) jobs.push_back(PictureWorker::Job{i, std::wstring(), red, false, SIZE{20, 18}});
  const size_t count = jobs.size();
  worker->Submit(host.Hwnd(), kelpa_msg::PictureRecorded(), 3, std::move(jobs));
  std::vector<size_t> answered;
  EXPECT_TRUE(PumpUntil([&] {
    for (const auto& outcome : worker->TakeOutcomes(host.Hwnd())) {
      EXPECT_EQ(outcome.ticket, 3u);
      EXPECT_EQ(outcome.rendered.pixels.size(), 20u * 18u) << outcome.position;
      answered.push_back(outcome.position);
    }
    return answered.size() >= count && worker->Idle();
  }));
  std::sort(answered.begin(), answered.end());
  std::vector<size_t> all(count);
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  EXPECT_EQ(answered, all);
  for (const auto& f : files) EXPECT_TRUE(FileExists(MetafileCache().CachePath(f))) << testing::PrintToString(f);
}


// Look-ups: the worker finds each entry's picture file, records what is missing, and renders
// the cells of the entries on the screen. Two missing programs of one name share one picture
// in the day's folder: it is recorded once, and the second look-up says another job records it.
TEST(PictureWorker, LookUpsRecordWhatIsMissingOnceAndRenderTheScreensCells) {
  TempTree t;
  const std::wstring name = L"lookup " + std::to_wstring(::GetCurrentProcessId()) + L".exe";
  const std::wstring goneA = t.Path(L"gone a\\") + name, goneB = t.Path(L"gone b\\") + name;
  const std::wstring bare = t.File(L"here\\bare.exe");
  const std::wstring own = t.File(L"here\\own.exe");
  const std::wstring ownPicture = testing_support::RecordRedSquare(own + L".emf");
  const std::wstring shared = MetafileCache().MetafilePath(goneA);
  ASSERT_EQ(shared, MetafileCache().MetafilePath(goneB));
  ::DeleteFileW(shared.c_str());
  CacheClearedAround cleaner{{bare}};
  GatedRecorder recorder;
  recorder.Hold();  // the first recording waits until the other look-up has heard of it
  auto worker = WorkerWith(recorder, 2);
  Target target;
  constexpr SIZE kCell{20, 18};
  std::vector<PictureWorker::Job> jobs;
  const std::wstring sources[] = {goneA, goneB, bare, own, own};
  for (int i = 0; i < 5; ++i) {
    PictureWorker::Job job{i, sources[i], std::wstring(), false, kCell};
    job.lookUp = true;
    job.urgent = i != 4;  // the last one is below the screen
    jobs.push_back(job);
  }
  worker->Submit(target.Hwnd(), kelpa_msg::PictureRecorded(), 9, std::move(jobs));
  std::vector<PictureWorker::Outcome> outcomes;
  const bool heard = PumpUntil([&] {
    for (auto& outcome : worker->TakeOutcomes(target.Hwnd())) outcomes.push_back(std::move(outcome));
    return std::any_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o.shared; });
  });
  recorder.Release();
  ASSERT_TRUE(heard);
  ASSERT_TRUE(PumpUntil([&] {
    for (auto& outcome : worker->TakeOutcomes(target.Hwnd())) outcomes.push_back(std::move(outcome));
    return outcomes.size() == 5 && worker->Idle();
  }));
  std::sort(outcomes.begin(), outcomes.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
  const std::vector<std::wstring> order = recorder.Order();
  ASSERT_EQ(order.size(), 2u) << "the shared picture once, the bare program's once";
  EXPECT_EQ(std::count(order.begin(), order.end(), bare), 1);
  EXPECT_TRUE(FileExists(shared));
  EXPECT_TRUE(FileExists(MetafileCache().CachePath(bare)));
  // One of the two sharing entries recorded, the other was told it is recorded elsewhere.
  EXPECT_NE(outcomes[0].recorded, outcomes[1].recorded);
  EXPECT_NE(outcomes[0].shared, outcomes[1].shared);
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(outcomes[i].lookup.metafile, shared) << i;
  EXPECT_TRUE(outcomes[2].recorded);
  EXPECT_EQ(outcomes[2].job.metafile, MetafileCache().CachePath(bare));
  EXPECT_EQ(outcomes[2].rendered.pixels.size(), 20u * 18u) << "a new recording is rendered";
  for (size_t i = 3; i < 5; ++i) {
    EXPECT_FALSE(outcomes[i].recorded || outcomes[i].shared) << i;
    EXPECT_EQ(outcomes[i].lookup.metafile, ownPicture) << i;
  }
  EXPECT_EQ(outcomes[3].rendered.pixels.size(), 20u * 18u) << "the screen's cell is rendered";
  EXPECT_TRUE(outcomes[4].rendered.pixels.empty()) << "a cell below the screen waits for the list";
  ::DeleteFileW(shared.c_str());
}

// A fill's look-ups go from the first entry on the screen down, then up from it.
TEST(PictureWorker, LookUpsStartAtTheScreen) {
  TempTree t;
  std::vector<std::wstring> files;
  for (int i = 0; i < 6; ++i) files.push_back(t.File(L"screen\\tool" + std::to_wstring(i) + L".exe"));
  CacheClearedAround cleaner{files};
  GatedRecorder recorder;
  auto worker = WorkerWith(recorder);
  Target target;
  std::vector<PictureWorker::Job> jobs;
  for (int i = 0; i < 6; ++i) {
    PictureWorker::Job job{i, files[static_cast<size_t>(i)]};
    job.lookUp = true;
    jobs.push_back(job);
  }
  worker->Submit(target.Hwnd(), kelpa_msg::PictureRecorded(), 2, std::move(jobs), 3, 4);
  EXPECT_TRUE(PumpUntil([&] { return worker->Idle(); }));
  EXPECT_EQ(recorder.Order(), (std::vector<std::wstring>{files[3], files[4], files[5], files[2], files[1], files[0]}));
}

}  // namespace
