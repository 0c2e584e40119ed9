/*
 * Runs one background thread that records metafile pictures for list windows and reports each by a
 * posted message. Submit replaces a window's pending work with a new batch and ticket. The thread
 * takes one job at a time under the lock, preferring the entry set by PreferFrom. It records with
 * the lock released, then posts the window's message only if that same batch is still queued.
 * Cancel, a newer Submit or destruction silences results still in flight.
 */
#include "listbox/picture_worker.h"

#include <objbase.h>

#include <algorithm>
#include <utility>

#include "listbox/icon_image.h"
#include "listbox/metafile_recorder.h"

// The worker lives while some caller holds it; after the last holder lets go, the next call starts
// a new one.
std::shared_ptr<PictureWorker> PictureWorker::Shared() {
  static std::mutex lock;
  static std::weak_ptr<PictureWorker> shared;
  std::lock_guard<std::mutex> hold(lock);
  std::shared_ptr<PictureWorker> worker = shared.lock();
  if (!worker) {
    worker = std::make_shared<PictureWorker>();
    shared = worker;
  }
  return worker;
}

PictureWorker::PictureWorker(Recorder recorder)
    : recorder_(recorder ? std::move(recorder) : Recorder(RecordIconMetafile)), thread_([this] { Run(); }) {}

PictureWorker::~PictureWorker() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
    // Dropping pending work means the thread stops after any recording already under way, and join
    // waits for that.
    work_.clear();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void PictureWorker::Submit(HWND target, UINT message, WPARAM ticket, std::vector<Job> jobs) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Earlier work for the window is removed first, so an empty batch acts as Cancel.
    work_.erase(std::remove_if(work_.begin(), work_.end(), [target](const Work& w) { return w.target == target; }),
                work_.end());
    if (jobs.empty()) return;
    Work work;
    work.target = target;
    work.message = message;
    work.ticket = ticket;
    work.left = jobs.size();
    work.taken.assign(jobs.size(), false);
    work.jobs = std::move(jobs);
    work_.push_back(std::move(work));
  }
  wake_.notify_all();
}

void PictureWorker::Cancel(HWND target) {
  std::lock_guard<std::mutex> hold(lock_);
  work_.erase(std::remove_if(work_.begin(), work_.end(), [target](const Work& w) { return w.target == target; }),
              work_.end());
}

void PictureWorker::PreferFrom(HWND target, int entry) {
  std::lock_guard<std::mutex> hold(lock_);
  for (Work& w : work_)
    if (w.target == target) w.preferred = entry;
}

bool PictureWorker::Idle() const {
  std::lock_guard<std::mutex> hold(lock_);
  return !busy_ && work_.empty();
}

bool PictureWorker::TakeNext(HWND& target, UINT& message, WPARAM& ticket, size_t& position, Job& job) {
  while (!work_.empty() && work_.front().left == 0) work_.pop_front();
  if (work_.empty()) return false;
  Work& w = work_.front();
  // What the user sees first: the first job at or below the top of the list, else the first.
  auto from = std::lower_bound(w.jobs.begin(), w.jobs.end(), w.preferred,
                               [](const Job& j, int entry) { return j.entry < entry; });
  size_t pick = w.jobs.size();
  for (size_t i = static_cast<size_t>(from - w.jobs.begin()); i < w.jobs.size() && pick == w.jobs.size(); ++i)
    if (!w.taken[i]) pick = i;
  for (size_t i = 0; i < w.jobs.size() && pick == w.jobs.size(); ++i)
    if (!w.taken[i]) pick = i;
  // A front batch with left above zero has an untaken job, so pick is in range.
  w.taken[pick] = true;
  --w.left;
  target = w.target;
  message = w.message;
  ticket = w.ticket;
  position = pick;
  job = w.jobs[pick];
  return true;
}

void PictureWorker::Run() {
  // The shell's pictures need COM on the thread that asks for them.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  {
    ShellFolderReuse reuse;
    RecordUntilStopped();
  }
  if (SUCCEEDED(com)) ::CoUninitialize();
}

void PictureWorker::RecordUntilStopped() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    HWND target = nullptr;
    UINT message = 0;
    WPARAM ticket = 0;
    size_t position = 0;
    Job job;
    wake_.wait(hold, [&] { return stop_ || TakeNext(target, message, ticket, position, job); });
    // A stop wins over queued work.
    if (stop_) break;
    busy_ = true;
    // Recording runs unlocked so Submit, Cancel and Idle need not wait; busy_ keeps Idle false
    // meanwhile.
    hold.unlock();
    try {
      recorder_(job.source, job.metafile);
    } catch (...) {
      // A picture that could not be recorded stays missing; the next fill asks again.
    }
    hold.lock();
    busy_ = false;
    // Work cancelled or replaced meanwhile hears nothing more.
    const bool wanted = std::any_of(work_.begin(), work_.end(), [&](const Work& w) {
      return w.target == target && w.ticket == ticket;
    });
    // lParam carries the job's position in the submitted batch, not its entry number.
    if (wanted) ::PostMessageW(target, message, ticket, static_cast<LPARAM>(position));
  }
}
