// Pictures recorded and rendered on a thread of their own: a list hands over the pictures it
// misses and keeps answering the user; finished pictures come back to the list by a posted
// message, and their rendered cells wait for the list to take them.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "pictures/metafile_cache.h"
#include "pictures/picture_cache.h"
#include "util/worker_thread.h"

// The threads the program's lists share on a machine of two processors or more (one below).
inline constexpr int kPictureThreads = 3;

class PictureWorker {
 public:
  // Records the picture of source into metafile; may throw (the worker carries on).
  using Recorder = std::function<bool(const std::wstring& source, const std::wstring& metafile)>;

  struct Job {
    int entry = 0;  // the list's entry that shows it; the worker prefers those at the top
    std::wstring source;
    std::wstring metafile;
    bool record = true;  // false: the file is there, only its cell is rendered
    SIZE cell{};         // the cell to render the picture into afterwards; none when empty
    bool urgent = false;  // a cell on the screen now: before all other work of the list
    COLORREF back = kPictureBackground;  // the colour the cell is played on
    // The metafile is not known yet: the worker looks source up, records its picture when it
    // must, and renders the cell when the entry is on the screen or the page below it, or the
    // recording is new.
    bool lookUp = false;
  };
  // What one job came to, kept until the list takes it.
  struct Outcome {
    WPARAM ticket = 0;
    size_t position = 0;  // the job's place in the work it came with
    Job job;  // a look-up's job carries the metafile it found
    RenderedCell rendered;
    MetafileLookup lookup;  // what a look-up found
    bool recorded = false;  // the job recorded the picture (or tried to: a failure is no picture)
    // A look-up whose picture another job of the same work records: that job's outcome tells.
    bool shared = false;
  };

  // Without a bound, closing waits for the recording in hand however long it takes. threads
  // share the work (at least one). Look-ups go to cache, damaged files found while rendering
  // are marked there, and the recorder (none: cache's Record) puts the files into it; none:
  // a cache of the worker's own. The threads hold the cache and the recorder for as long as
  // they run. Throws std::system_error when not all of them could be had; those that did
  // start are stopped first.
  explicit PictureWorker(Recorder recorder = {}, std::optional<std::chrono::milliseconds> closeBound = {},
                         int threads = 1, std::shared_ptr<MetafileCache> cache = nullptr);
  // Drops all work and waits for the recording in hand, up to the close bound: a recording
  // still in hand then finishes on its own, puts its file in place and ends the thread.
  ~PictureWorker();
  PictureWorker(const PictureWorker&) = delete;
  PictureWorker& operator=(const PictureWorker&) = delete;

  // Replaces the work for target with jobs. After each job, done or failed, its outcome is kept
  // for target. A recording, the last of the cells on the screen and the last job of the work
  // post message to target with ticket and the job's position in jobs, unless a message posted
  // before waits for target to take its outcomes: hundreds of pictures coming back must not
  // queue hundreds of messages ahead of the user's keys and the paint, each repaint of the list
  // costs, and cells rendered ahead of the paint keep the list busy for nothing. The list takes
  // those at its next paint.
  // The entries from first to last are on the screen, as PreferFrom says, from the start.
  void Submit(HWND target, UINT message, WPARAM ticket, std::vector<Job> jobs, int first = 0, int last = -1);
  // Adds jobs to the work of target under ticket (work under another ticket is replaced);
  // their positions follow those of the jobs before them. shown, when given, is the first and
  // last entry on the screen now, as PreferFrom says.
  void Add(HWND target, UINT message, WPARAM ticket, std::vector<Job> jobs,
           std::optional<std::pair<int, int>> shown = std::nullopt);
  // The outcomes kept for target, oldest first; they are forgotten here. The next outcome
  // posts a message again.
  [[nodiscard]] std::vector<Outcome> TakeOutcomes(HWND target);
  // Forgets the work for target that has not started and its outcomes; nothing more is posted
  // for it.
  void Cancel(HWND target);
  // The entries the user sees in target, first to last: the jobs from first on go first, and
  // those of the entries shown tell the list when done.
  void PreferFrom(HWND target, int first, int last);
  // No job waits and none is in hand.
  [[nodiscard]] bool Idle() const;

 private:
  struct Work {
    HWND target = nullptr;
    UINT message = 0;
    WPARAM ticket = 0;
    std::vector<Job> jobs;
    std::vector<bool> taken;
    size_t left = 0;    // jobs not taken yet
    size_t inHand = 0;  // jobs taken and not finished: the work stays until they are
    int preferred = 0;
    int shownLast = -1;  // the entries from preferred to here are on the screen

    // Adds jobs after those there, their positions following.
    void Append(std::vector<Job> more);

    // An urgent job, or one for an entry on the screen.
    [[nodiscard]] bool OnScreen(const Job& job) const;
    // On the screen or on the page below it, which the user sees first when scrolling.
    [[nodiscard]] bool NearScreen(const Job& job) const;
    // A cell on the screen is not taken yet (recordings tell the list on their own, however
    // long they take).
    [[nodiscard]] bool OnScreenWaits() const;
  };
  // A job taken by a thread, with where its outcome goes.
  struct Taken {
    HWND target = nullptr;
    UINT message = 0;
    WPARAM ticket = 0;
    size_t position = 0;
    Job job;
    bool onScreen = false;  // its entry was on the screen when taken
    bool nearScreen = false;  // ... or on the page below it
  };
  // What the threads use: held by each thread as well, so that a thread left to finish its
  // recording after the close still has it.
  struct State {
    std::shared_ptr<MetafileCache> cache;
    Recorder recorder;
    mutable std::mutex lock;
    std::condition_variable wake;
    std::deque<Work> work;
    std::vector<std::pair<HWND, Outcome>> outcomes;
    std::vector<HWND> told;  // targets with a message posted and their outcomes not taken since
    // Metafiles (folded) recorded for a target under a ticket: a picture two entries share is
    // recorded once, also when their jobs came in two parts. Forgotten with the target's work.
    std::map<std::pair<HWND, WPARAM>, std::unordered_set<std::wstring>> recordings;
    int busy = 0;  // threads with a job in hand
    bool stop = false;

    // Thread index runs until stopped; only the first renders the cells asked ahead of the
    // paint (until they come on screen), so that the others leave a processor to the
    // user-interface thread meanwhile.
    void Run(int index);
    // Target has taken its outcomes or lets them go: the next one is posted (under the lock).
    void Untell(HWND target);
    // Forgets the work for target, and what it recorded unless under keep (under the lock).
    void DropWork(HWND target, std::optional<WPARAM> keep = std::nullopt);
    // Work for target under ticket with no jobs yet, after all other work (under the lock).
    Work& NewWork(HWND target, UINT message, WPARAM ticket);
    void RecordUntilStopped(bool aheadToo);
    // The next job of the oldest work: urgent ones, then the preferred entries; none when none
    // waits. aheadToo: cells rendered ahead of the paint count as well.
    std::optional<Taken> TakeNext(bool aheadToo);
    // Whether the job taken for target under ticket records metafile, or another job of the
    // same fill does already (under the lock). Work dropped meanwhile wants no recording.
    bool ClaimRecording(HWND target, WPARAM ticket, const std::wstring& metafile);
    // One thread's folder listings for the look-ups of one work.
    struct Listings {
      std::optional<FolderListingScope> scope;
      HWND target = nullptr;
      WPARAM ticket = 0;
    };
    // Does the job's work, outside the lock.
    Outcome Perform(Taken& taken, Listings& listings);
  };

  // Drops all work and stops the threads within the close bound, all of them together.
  void StopThreads();

  std::shared_ptr<State> state_;
  std::optional<std::chrono::milliseconds> close_bound_;
  std::vector<std::unique_ptr<WorkerThread>> threads_;
};
