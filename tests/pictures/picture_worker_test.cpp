#include "pictures/picture_worker.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "scoped_override.h"
#include "util/worker_thread.h"
#include "win/window.h"

namespace {

using testing_support::ScopedOverride;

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

}  // namespace
