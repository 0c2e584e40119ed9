// Helpers for tests of the picture worker: pumping messages until a condition holds, and a
// recorder that the test can hold and watch.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pictures/metafile_cache.h"
#include "pictures/metafile_recorder.h"
#include "pictures/picture_worker.h"

namespace testing_support {

// Dispatches the thread's messages until done() holds, or about 20 s have passed (a hang
// shows as a failed expectation after the call, not as a test that never ends).
inline bool PumpUntil(const std::function<bool()>& done) {
  const ULONGLONG end = ::GetTickCount64() + 20000;
  for (;;) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    if (done()) return true;
    if (::GetTickCount64() > end) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

// Records as the program does (or throws for the sources in throwFor), remembering the order
// of the sources; while held, the worker waits before its next recording.
class GatedRecorder {
 public:
  bool operator()(const std::wstring& source, const std::wstring& metafile) {
    {
      std::unique_lock<std::mutex> hold(lock_);
      ++arrived_;
      changed_.notify_all();
      changed_.wait(hold, [this] { return !held_; });
      if (source == throwFor) throw std::runtime_error("recording failed");
    }
    RecordIconMetafile(source, metafile);
    std::lock_guard<std::mutex> hold(lock_);
    order_.push_back(source);
    return true;
  }
  void Hold() {
    std::lock_guard<std::mutex> hold(lock_);
    held_ = true;
  }
  void Release() {
    std::lock_guard<std::mutex> hold(lock_);
    held_ = false;
    changed_.notify_all();
  }
  // Waits until the worker has come to its n-th recording (bounded).
  bool WaitForArrivals(int n) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(20), [&] { return arrived_ >= n; });
  }
  std::vector<std::wstring> Order() {
    std::lock_guard<std::mutex> hold(lock_);
    return order_;
  }

  std::wstring throwFor;  // set before the fill

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool held_ = false;
  int arrived_ = 0;
  std::vector<std::wstring> order_;
};

// A worker of the test's own that records through a GatedRecorder the test keeps, on as many
// threads as asked.
inline std::shared_ptr<PictureWorker> WorkerWith(GatedRecorder& recorder, int threads = 1) {
  return std::make_shared<PictureWorker>(
      [&recorder](const std::wstring& source, const std::wstring& metafile) { return recorder(source, metafile); },
      std::nullopt, threads);
}

// The pictures recorded into the shared cache for fixture files: none before, none after.
struct CacheClearedAround {
  explicit CacheClearedAround(std::vector<std::wstring> sources) : paths(std::move(sources)) { Clean(); }
  ~CacheClearedAround() { Clean(); }
  void Clean() const {
    for (const auto& p : paths) ::DeleteFileW(MetafileCache().CachePath(p).c_str());
  }
  std::vector<std::wstring> paths;
};

// One recording job for each of the first count files, in order, each rendered into cell when
// one is given.
inline std::vector<PictureWorker::Job> RecordingJobs(const std::vector<std::wstring>& files, int count, SIZE cell = {}) {
  std::vector<PictureWorker::Job> jobs;
  for (int i = 0; i < count; ++i) {
    const std::wstring& file = files[static_cast<size_t>(i)];
    jobs.push_back(PictureWorker::Job{i, file, MetafileCache().CachePath(file), true, cell});
  }
  return jobs;
}

}  // namespace testing_support
