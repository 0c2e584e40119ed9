#include "pictures/picture_worker.h"

#include <objbase.h>

#include <algorithm>
#include <iterator>
#include <system_error>
#include <tuple>
#include <utility>

#include "pictures/icon_image.h"
#include "pictures/metafile_recorder.h"
#include "win/seams.h"

namespace {

std::wstring FoldedPath(std::wstring path) {
  if (!path.empty()) ::CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
  return path;
}

}  // namespace

PictureWorker::PictureWorker(Recorder recorder, std::optional<std::chrono::milliseconds> closeBound, int threads,
                             std::shared_ptr<MetafileCache> cache)
    : state_(std::make_shared<State>()), close_bound_(closeBound) {
  state_->cache = cache ? std::move(cache) : std::make_shared<MetafileCache>();
  state_->recorder = recorder ? std::move(recorder)
                              : Recorder([cache = state_->cache](const std::wstring& source, const std::wstring& metafile) {
                                  return cache->Record(source, metafile);
                                });
  // The user-interface thread comes first: a start or a fill that hands over hundreds of
  // pictures must not wait for them.
  const WorkerThread::Options options{0, THREAD_PRIORITY_BELOW_NORMAL};
  for (int i = 0; i < std::max(threads, 1); ++i) {
    auto thread = std::make_unique<WorkerThread>();
    if (!thread->Start(L"picture thread", [state = state_, i](const StopSignal&) { state->Run(i); }, close_bound_,
                       options)) {
      // Those that did start are idle: they end at once and are joined.
      StopThreads();
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                              "no picture thread");
    }
    threads_.push_back(std::move(thread));
  }
}

PictureWorker::~PictureWorker() { StopThreads(); }

void PictureWorker::StopThreads() {
  {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->stop = true;
    state_->work.clear();
  }
  state_->wake.notify_all();
  // One bound for them all. A thread still recording then finishes on its own, puts its file in
  // place and ends; it posts nothing more, and it holds its own share of the state.
  const uint64_t start = seams::TickCount();
  for (auto& thread : threads_) {
    if (!close_bound_) {
      thread->Stop();
      continue;
    }
    const uint64_t spent = seams::TickCount() - start;
    const uint64_t bound = static_cast<uint64_t>(close_bound_->count());
    thread->StopWithin(spent < bound ? static_cast<DWORD>(bound - spent) : 0);
  }
  threads_.clear();
}

void PictureWorker::Submit(HWND target, UINT message, WPARAM ticket, std::vector<Job> jobs, int first, int last) {
  {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->DropWork(target);
    if (jobs.empty()) return;
    Work& work = state_->NewWork(target, message, ticket);
    work.Append(std::move(jobs));
    work.preferred = first;
    work.shownLast = last;
  }
  state_->wake.notify_all();
}

void PictureWorker::Add(HWND target, UINT message, WPARAM ticket, std::vector<Job> jobs,
                        std::optional<std::pair<int, int>> shown) {
  if (jobs.empty()) return;
  {
    std::lock_guard<std::mutex> hold(state_->lock);
    auto& work = state_->work;
    auto same = std::find_if(work.begin(), work.end(), [&](const Work& w) {
      return w.target == target && w.ticket == ticket && w.message == message;
    });
    Work* to = same == work.end() ? nullptr : &*same;
    if (!to) {
      state_->DropWork(target, ticket);
      to = &state_->NewWork(target, message, ticket);
    }
    to->Append(std::move(jobs));
    if (shown) std::tie(to->preferred, to->shownLast) = *shown;
  }
  state_->wake.notify_all();
}

std::vector<PictureWorker::Outcome> PictureWorker::TakeOutcomes(HWND target) {
  std::vector<Outcome> taken;
  std::lock_guard<std::mutex> hold(state_->lock);
  auto& outcomes = state_->outcomes;
  auto kept = std::stable_partition(outcomes.begin(), outcomes.end(),
                                    [target](const auto& o) { return o.first != target; });
  for (auto it = kept; it != outcomes.end(); ++it) taken.push_back(std::move(it->second));
  outcomes.erase(kept, outcomes.end());
  state_->Untell(target);
  return taken;
}

void PictureWorker::Cancel(HWND target) {
  std::lock_guard<std::mutex> hold(state_->lock);
  state_->DropWork(target);
  auto& outcomes = state_->outcomes;
  outcomes.erase(std::remove_if(outcomes.begin(), outcomes.end(), [target](const auto& o) { return o.first == target; }),
                 outcomes.end());
  state_->Untell(target);
}

void PictureWorker::State::DropWork(HWND target, std::optional<WPARAM> keep) {
  for (auto it = recordings.begin(); it != recordings.end();)
    it = it->first.first == target && it->first.second != keep ? recordings.erase(it) : std::next(it);
  work.erase(std::remove_if(work.begin(), work.end(), [target](const Work& w) { return w.target == target; }),
             work.end());
}

PictureWorker::Work& PictureWorker::State::NewWork(HWND target, UINT message, WPARAM ticket) {
  Work& added = work.emplace_back();
  added.target = target;
  added.message = message;
  added.ticket = ticket;
  return added;
}

void PictureWorker::Work::Append(std::vector<Job> more) {
  left += more.size();
  taken.resize(taken.size() + more.size(), false);
  for (Job& job : more) jobs.push_back(std::move(job));
}

void PictureWorker::State::Untell(HWND target) { told.erase(std::remove(told.begin(), told.end(), target), told.end()); }

bool PictureWorker::Work::OnScreen(const Job& job) const {
  return job.urgent || (job.entry >= preferred && job.entry <= shownLast);
}

bool PictureWorker::Work::NearScreen(const Job& job) const {
  return OnScreen(job) || (job.entry > shownLast && job.entry <= shownLast + (shownLast - preferred + 1));
}

bool PictureWorker::Work::OnScreenWaits() const {
  for (size_t i = 0; i < jobs.size(); ++i)
    if (!taken[i] && !jobs[i].record && OnScreen(jobs[i])) return true;
  return false;
}

void PictureWorker::PreferFrom(HWND target, int first, int last) {
  std::lock_guard<std::mutex> hold(state_->lock);
  for (Work& w : state_->work)
    if (w.target == target) {
      w.preferred = first;
      w.shownLast = last;
    }
}

bool PictureWorker::Idle() const {
  std::lock_guard<std::mutex> hold(state_->lock);
  return state_->busy == 0 && state_->work.empty();
}

std::optional<PictureWorker::Taken> PictureWorker::State::TakeNext(bool aheadToo) {
  // Work whose every job is finished goes; work with jobs left or in hand on another thread stays.
  work.erase(std::remove_if(work.begin(), work.end(), [](const Work& w) { return w.left == 0 && w.inHand == 0; }),
             work.end());
  // A cell on the screen now goes before everything else, whichever list asked for it first.
  const bool urgentWaits = std::any_of(work.begin(), work.end(), [](const Work& w) {
    if (w.left == 0) return false;
    for (size_t i = 0; i < w.jobs.size(); ++i)
      if (!w.taken[i] && w.jobs[i].urgent) return true;
    return false;
  });
  for (Work& w : work) {
    if (w.left == 0) continue;
    // What the user sees first: cells on the screen now, then the entries from the top of the
    // list down, then those above it.
    size_t pick = w.jobs.size();
    auto rank = [&w](const Job& j) {
      const bool below = j.entry >= w.preferred;
      return std::make_tuple(!j.urgent, !below, below ? j.entry - w.preferred : w.preferred - j.entry);
    };
    for (size_t i = 0; i < w.jobs.size(); ++i) {
      const Job& j = w.jobs[i];
      // Cells asked ahead are the first thread's alone, until the user scrolls them on screen.
      const bool anyThread = j.record || j.lookUp || j.urgent || w.OnScreen(j);
      if (w.taken[i] || !(aheadToo || anyThread) || (urgentWaits && !j.urgent)) continue;
      if (pick == w.jobs.size() || rank(j) < rank(w.jobs[pick])) pick = i;
    }
    if (pick == w.jobs.size()) continue;
    w.taken[pick] = true;
    --w.left;
    ++w.inHand;
    const Job& job = w.jobs[pick];
    Taken taken{w.target, w.message, w.ticket, pick, job, w.OnScreen(job), w.NearScreen(job)};
    if (taken.job.record) recordings[{w.target, w.ticket}].insert(FoldedPath(taken.job.metafile));
    return taken;
  }
  return std::nullopt;
}

bool PictureWorker::State::ClaimRecording(HWND target, WPARAM ticket, const std::wstring& metafile) {
  auto from = std::find_if(work.begin(), work.end(),
                           [&](const Work& w) { return w.target == target && w.ticket == ticket; });
  return from != work.end() && recordings[{target, ticket}].insert(FoldedPath(metafile)).second;
}

void PictureWorker::State::Run(int index) {
  // The shell's pictures need COM on the thread that asks for them.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  {
    RecordingReuse reuse;
    RecordUntilStopped(index == 0);
  }
  if (SUCCEEDED(com)) ::CoUninitialize();
}

void PictureWorker::State::RecordUntilStopped(bool aheadToo) {
  // The look-ups of one list's work answer from one listing per folder, kept while the thread
  // goes from job to job; idle, or on to another work, it lists again (pictures recorded
  // meanwhile are then seen).
  Listings listings;
  std::unique_lock<std::mutex> hold(lock);
  for (;;) {
    std::optional<Taken> taken;
    wake.wait(hold, [&] {
      if (stop) return true;
      taken = TakeNext(aheadToo);
      if (!taken) listings.scope.reset();
      return taken.has_value();
    });
    if (stop) break;
    ++busy;
    hold.unlock();
    Outcome outcome = Perform(*taken, listings);
    hold.lock();
    --busy;
    // Work cancelled or replaced meanwhile hears nothing more.
    const HWND target = taken->target;
    auto from = std::find_if(work.begin(), work.end(), [&](const Work& w) {
      return w.target == target && w.ticket == taken->ticket;
    });
    if (from != work.end()) {
      --from->inHand;
      // The cells on the screen come back together, so that the list paints them once.
      const bool tell = outcome.job.record || outcome.recorded ||
                        (from->OnScreen(outcome.job) && !from->OnScreenWaits()) ||
                        (from->left == 0 && from->inHand == 0);
      outcomes.emplace_back(target, std::move(outcome));
      // One message at a time: the list takes every outcome kept when it comes. A post that
      // fails is tried again with the next outcome; the list's paint takes them meanwhile.
      if (tell && std::find(told.begin(), told.end(), target) == told.end() &&
          ::PostMessageW(target, taken->message, taken->ticket, static_cast<LPARAM>(taken->position)))
        told.push_back(target);
    }
  }
}

PictureWorker::Outcome PictureWorker::State::Perform(Taken& taken, Listings& listings) {
  Outcome outcome;
  outcome.ticket = taken.ticket;
  outcome.position = taken.position;
  Job& job = taken.job;
  try {
    bool render = true;
    if (job.lookUp) {
      // The few look-ups of the screen ask about their own files; those after them list each
      // folder once.
      const bool fresh = listings.target != taken.target || listings.ticket != taken.ticket;
      if (fresh) listings.scope.reset();
      if (!listings.scope && !taken.onScreen) {
        listings.scope.emplace();
        listings.target = taken.target;
        listings.ticket = taken.ticket;
      }
      outcome.lookup = cache->LookUp(job.source);
      job.metafile = outcome.lookup.metafile;
      if (NeedsRecording(outcome.lookup)) {
        bool mine = false;
        {
          std::lock_guard<std::mutex> hold(lock);
          mine = ClaimRecording(taken.target, taken.ticket, job.metafile);
        }
        outcome.recorded = mine;
        outcome.shared = !mine;
        render = mine;
      } else {
        // A picture already there is rendered for the screen; those further down wait for the list.
        render = taken.nearScreen;
      }
    }
    if (job.record || outcome.recorded) recorder(job.source, job.metafile);
    // Rendered here too, so that the list only copies the cell when it paints.
    if (render) outcome.rendered = RenderCell(job.metafile, job.cell, job.back, cache->Unplayable().get());
  } catch (...) {
    // A picture that could not be recorded stays missing; the next fill asks again.
  }
  outcome.job = std::move(job);
  return outcome;
}
