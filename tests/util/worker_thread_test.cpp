/*
 * Tests WorkerThread: Start runs a named body on its own thread, handing it a StopSignal, with an
 * optional bound on how long Stop waits; Stop raises the signal and waits for the body to end.
 * What a body throws is passed to the window layer's failure reporter, prefixed with the thread's
 * name, and CaughtLines collects those lines while it lives. A refusal hook makes Start fail
 * without running the body, which is also reported.
 */
#include "util/worker_thread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "scoped_override.h"
#include "win/handles.h"
#include "win/window.h"

namespace {

using testing_support::ScopedOverride;

// The failure lines the window layer was given while it lives.
struct CaughtLines {
  std::vector<std::wstring> lines;
  // Declared after lines, so the vector exists before the reporter can push to it; the override
  // puts the previous reporter back when the object goes.
  ScopedOverride<win::FailureReporter> reporter{win::SetFailureReporter,
                                                 [this](const std::wstring& line) { lines.push_back(line); }};
};

// A manual-reset event that starts unsignalled.
win::Handle NewEvent() { return win::Handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr)); }

TEST(WorkerThread, TheBodyWatchesItsStopAndAStopWaitsForItsEnd) {
  WorkerThread thread;
  win::Handle started = NewEvent();
  bool sawStop = false;
  // std::nullopt sets no bound, so Stop waits as long as the body takes.
  ASSERT_TRUE(thread.Start(L"waiter", [&](const StopSignal& stop) {
    ::SetEvent(started.get());
    // Any wait of the body's thread gives up at the stop, not only those that ask for it.
    sawStop = WaitWatchingStop(nullptr, INFINITE) == WaitResult::Stopped && StopRaised() && stop.Raised();
  }, std::nullopt));
  // Waiting for the body to start keeps Running and WaitEnded from being checked before the thread
  // is under way.
  ASSERT_EQ(::WaitForSingleObject(started.get(), INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(thread.Running());
  EXPECT_FALSE(thread.WaitEnded(0));
  // sawStop is written on the worker thread; it is read only after Stop has waited for the body's
  // end.
  EXPECT_TRUE(thread.Stop());
  EXPECT_TRUE(sawStop);
  EXPECT_FALSE(thread.Running());
}

TEST(WorkerThread, WhatTheBodyThrowsIsReportedWithTheThreadsName) {
  struct Case {
    std::function<void()> fail;
    std::wstring line;
  };
  const Case cases[] = {
      {[] { throw std::runtime_error("disk gone"); }, L"scan: disk gone"},
      {[] { throw 7; }, L"scan: unknown exception"},
      {[] {}, L""},
  };
  for (const Case& c : cases) {
    // A fresh collector for each case, so one case's report is not counted in the next.
    CaughtLines caught;
    {
      WorkerThread thread;
      ASSERT_TRUE(thread.Start(L"scan", [&c](const StopSignal&) { c.fail(); }, std::nullopt));
      // Stop still succeeds when the body threw: the throw ends the body and is reported, not
      // passed on.
      EXPECT_TRUE(thread.Stop());
    }
    std::vector<std::wstring> expected;
    // An empty expected line means the case must report nothing.
    if (!c.line.empty()) expected.push_back(c.line);
    EXPECT_EQ(caught.lines, expected);
  }
}

TEST(WorkerThread, AStopPastItsBoundLeavesTheThreadWithWhatItOwns) {
  win::Handle release = NewEvent();
  win::Handle finished = NewEvent();
  auto owned = std::make_shared<std::wstring>(L"kept");
  // The weak pointer shows whether the body's own captured copy of the string outlives the
  // WorkerThread object.
  std::weak_ptr<std::wstring> watch = owned;
  {
    WorkerThread thread;
    // A wait that ignores the stop, as a recording hung on a share that does not answer.
    ASSERT_TRUE(thread.Start(L"late", [owned = std::move(owned), r = release.get(), f = finished.get()](const StopSignal&) {
      ::WaitForSingleObject(r, INFINITE);
      ::SetEvent(f);
    }, std::chrono::milliseconds(0)));
    // With a bound of zero, Stop gives up at once on a body that ignores the stop and returns
    // false, yet the object no longer counts the thread as running.
    EXPECT_FALSE(thread.Stop());
    EXPECT_FALSE(thread.Running());
  }
  // The owner is gone; what the body captured is still alive for it.
  EXPECT_FALSE(watch.expired());
  ::SetEvent(release.get());
  // The body is let go and awaited before the test returns, so it finishes with the two event
  // handles before they are closed.
  ASSERT_EQ(::WaitForSingleObject(finished.get(), INFINITE), WAIT_OBJECT_0);
}

TEST(WorkerThread, AStartWithNoThreadToBeHadFailsAndIsReported) {
  CaughtLines caught;
  // The hook refuses only the thread named "refused".
  ScopedOverride<WorkerThread::StartRefusal> refuse(WorkerThread::SetStartRefusal,
                                                    [](const std::wstring& name) { return name == L"refused"; });
  WorkerThread thread;
  bool ran = false;
  EXPECT_FALSE(thread.Start(L"refused", [&](const StopSignal&) { ran = true; }, std::nullopt));
  EXPECT_FALSE(thread.Running());
  // Stop on a thread that never started returns false.
  EXPECT_FALSE(thread.Stop());
  EXPECT_FALSE(ran);
  ASSERT_EQ(caught.lines.size(), 1u);
  // Only the start of the line is checked; the text after it is not fixed by the test.
  EXPECT_EQ(caught.lines[0].rfind(L"refused: no thread: ", 0), 0u) << testing::PrintToString(caught.lines[0]);
}

}  // namespace
