#include "catalogue/catalogue_watch.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include "util/file_system.h"
#include "util/folder_listing.h"
#include "util/strings.h"
#include "win/seams.h"

struct CatalogueWatch::Shared {
  HWND window = nullptr;
  UINT built = 0;
  CatalogueRoots roots;
  SharedModel first;  // the model the watch starts from; let go once its folders are watched
  Timing timing;
  std::atomic<bool> stop{false};  // raised with the thread's stop signal, for the catalogue's walk
  win::Handle changeEvent;  // set by any folder's watch
  win::Handle grownEvent;   // set when a watched folder gained or lost a sub-folder
  std::atomic<size_t> watched{0};
  std::atomic<size_t> walks{0};
  std::mutex lock;
  SharedModel latest;  // under lock
  std::set<std::wstring> grown;  // under lock: watched folders that gained or lost a sub-folder
};

namespace {

using Shared = CatalogueWatch::Shared;

// One folder watched for names added, removed or renamed directly in it. Wine 8 reports no
// change below the first level of a folder watched with its sub-tree (measured), so every
// folder the lists show gets a watch of its own; a second notice tells folders apart from
// files, so that a folder made in a burst is watched at once and what is written into it keeps
// the burst going. The waits run on the system's thread pool, which has no limit of 64 handles.
class FolderWatch {
 public:
  FolderWatch(const std::wstring& folder, Shared& shared) : folder_(folder), shared_(shared) {
    std::wstring path = folder;
    if (path.size() > 3 && path.back() == L'\\') path.pop_back();
    names_.Watch(path, FILE_NOTIFY_CHANGE_FILE_NAME, &NamesChanged, this, WT_EXECUTEONLYONCE);
    folders_.Watch(path, FILE_NOTIFY_CHANGE_DIR_NAME, &FoldersChanged, this, WT_EXECUTEDEFAULT);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  [[nodiscard]] bool Ok() const { return names_.Ok() && folders_.Ok(); }
  // A change of names is reported once, until the watch's thread has looked: a burst of
  // thousands of files costs a report per look, not one per file. What changes meanwhile is
  // reported at once when the notice is renewed.
  void Renew() { names_.Renew(); }

 private:
  struct Notice {
    win::ChangeNotification change;
    HANDLE wait = nullptr;
    std::atomic<bool> fired{false};
    WAITORTIMERCALLBACK callback = nullptr;
    FolderWatch* self = nullptr;
    ULONG flags = 0;
    void Watch(const std::wstring& path, DWORD filter, WAITORTIMERCALLBACK onChange, FolderWatch* owner, ULONG how) {
      callback = onChange;
      self = owner;
      flags = how;
      change.reset(::FindFirstChangeNotificationW(path.c_str(), FALSE, filter));
      if (change) Register();
    }
    void Register() {
      if (!::RegisterWaitForSingleObject(&wait, change.get(), callback, self, INFINITE, flags)) wait = nullptr;
    }
    void Renew() {
      if (!fired.exchange(false)) return;
      if (wait) ::UnregisterWaitEx(wait, INVALID_HANDLE_VALUE);
      wait = nullptr;
      ::FindNextChangeNotification(change.get());
      Register();
    }
    [[nodiscard]] bool Ok() const { return wait != nullptr; }
    ~Notice() {
      // Waits for a callback under way, so that none runs on a freed watch.
      if (wait) ::UnregisterWaitEx(wait, INVALID_HANDLE_VALUE);
    }
  };
  static void CALLBACK NamesChanged(void* self, BOOLEAN) {
    auto* watch = static_cast<FolderWatch*>(self);
    watch->names_.fired = true;  // renewed by the watch's thread when it looks
    ::SetEvent(watch->shared_.changeEvent.get());
  }
  static void CALLBACK FoldersChanged(void* self, BOOLEAN) {
    auto* watch = static_cast<FolderWatch*>(self);
    ::FindNextChangeNotification(watch->folders_.change.get());
    {
      std::lock_guard<std::mutex> hold(watch->shared_.lock);
      watch->shared_.grown.insert(watch->folder_);
    }
    ::SetEvent(watch->shared_.changeEvent.get());
    ::SetEvent(watch->shared_.grownEvent.get());
  }
  const std::wstring folder_;
  Shared& shared_;
  // Declared last: their waits end first, while the rest is still there.
  Notice names_;
  Notice folders_;
};

using Watches = std::map<std::wstring, std::unique_ptr<FolderWatch>>;

// Watches for exactly the folders given: new ones added, vanished ones dropped.
void WatchFolders(Shared& s, Watches& watches, std::vector<std::wstring> folders) {
  std::sort(folders.begin(), folders.end());
  Watches kept;
  for (auto& folder : folders) {
    if (s.stop.load()) break;
    auto old = watches.find(folder);
    if (old != watches.end()) {
      kept.emplace(folder, std::move(old->second));
      continue;
    }
    auto watch = std::make_unique<FolderWatch>(folder, s);
    if (watch->Ok()) kept.emplace(folder, std::move(watch));
  }
  watches.swap(kept);  // the dropped ones go with `kept`
  s.watched = watches.size();
}

// Watches the folders a model walked, the roots among them.
void WatchModel(Shared& s, Watches& watches, const LauncherModel& model) {
  std::vector<std::wstring> folders = model.WalkedFolders();
  WatchFolders(s, watches, std::move(folders));
}

// Folders made inside watched ones since they were looked at are watched at once, with the
// folders already inside them: what is written into them next is seen as part of the burst,
// not only by the walk after it. The walk then decides what stays watched.
void WatchNewFolders(Shared& s, Watches& watches) {
  std::set<std::wstring> grown;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    grown.swap(s.grown);
  }
  std::vector<std::wstring> queue(grown.begin(), grown.end());
  for (size_t i = 0; i < queue.size() && !s.stop.load(); ++i) {
    for (auto& entry : ListFolderEntries(queue[i], true)) {
      // A link is left to the walk, which knows where it leads.
      if (!EndsWithSeparator(entry.path) || (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
          watches.count(entry.path))
        continue;
      auto watch = std::make_unique<FolderWatch>(entry.path, s);
      if (watch->Ok()) watches.emplace(entry.path, std::move(watch));
      queue.push_back(std::move(entry.path));
    }
  }
  s.watched = watches.size();
}

void Post(Shared& s, SharedModel model) {
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.latest = std::move(model);
  }
  if (!s.stop.load()) ::PostMessageW(s.window, s.built, 0, 0);
}

void BuildAndPost(Shared& s, Watches& watches, LinkTargetTitles& targets) {
  ++s.walks;
  const LauncherModel walked = LauncherModel::Build(s.roots, &s.stop);
  if (s.stop.load() || !walked.Complete()) return;
  WatchModel(s, watches, walked);
  auto model = std::make_shared<const LauncherModel>(LauncherModel::WithTargets(walked, &targets, &s.stop));
  if (s.stop.load() || !model->Complete()) return;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.latest = std::move(model);
  }
  if (!s.stop.load()) ::PostMessageW(s.window, s.built, 0, 0);
}

// Whether a folder the model walked was written after its walk began: what changed before the
// watches were set is then not missed. File systems stamp coarsely (some to 2 s, some a clock
// tick behind), so a folder written shortly before counts too: one walk more at worst.
bool WrittenSince(const LauncherModel& model) {
  constexpr ULONGLONG kMargin = 2 * 10'000'000ULL;  // 2 s in file-time units
  for (const auto& folder : model.WalkedFolders()) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (::GetFileAttributesExW(folder.c_str(), GetFileExInfoStandard, &data) &&
        FileTimeValue(data.ftLastWriteTime) + kMargin >= model.WalkBegan())
      return true;
  }
  return false;
}

void Run(Shared& s, HANDLE stopEvent) {
  Watches watches;
  LinkTargetTitles targets;
  SharedModel first = std::exchange(s.first, nullptr);
  if (first && first->Complete()) {
    WatchModel(s, watches, *first);
    // Taken as a change, which settles as any other: the burst may still be under way.
    if (WrittenSince(*first)) {
      ::SetEvent(s.changeEvent.get());
    } else {
      // The start's model, its shortcuts found by the programs they open too.
      auto with = std::make_shared<const LauncherModel>(LauncherModel::WithTargets(*first, &targets, &s.stop));
      if (!s.stop.load() && with->Complete() && with->HasTargets()) Post(s, std::move(with));
    }
  } else {
    // The roots are watched before the walk, so that nothing that changes meanwhile is missed.
    std::vector<std::wstring> roots;
    for (const std::wstring* root : RootsInOrder(s.roots))
      if (!root->empty()) roots.push_back(*root);
    WatchFolders(s, watches, std::move(roots));
    BuildAndPost(s, watches, targets);
  }
  first.reset();
  HANDLE waits[] = {stopEvent, s.changeEvent.get()};
  while (!s.stop.load()) {
    if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) break;
    // Let a burst settle, so that it is walked once: an installer adding 200 shortcuts is one
    // change, not 200. A stream that never settles is walked when it has gone on for longest.
    const uint64_t began = seams::TickCount();
    for (;;) {
      WatchNewFolders(s, watches);
      for (auto& [folder, watch] : watches) watch->Renew();
      if (seams::TickCount() - began >= s.timing.longestMs) break;
      // Changes are looked at once per settling time, however many came meanwhile: a burst of
      // thousands wakes this thread a few times, not thousands. A new folder is watched at once.
      HANDLE settling[] = {stopEvent, s.grownEvent.get()};
      const DWORD r = ::WaitForMultipleObjects(2, settling, FALSE, s.timing.settleMs);
      if (r == WAIT_OBJECT_0 + 1) continue;
      if (r != WAIT_TIMEOUT) return;
      if (::WaitForSingleObject(s.changeEvent.get(), 0) != WAIT_OBJECT_0) break;  // a settling time without one
    }
    if (s.stop.load()) break;
    BuildAndPost(s, watches, targets);
  }
}

}  // namespace

bool CatalogueWatch::Start(HWND window, UINT built, SharedModel model, Timing timing) {
  Stop();
  auto shared = std::make_shared<Shared>();
  shared->window = window;
  shared->built = built;
  shared->roots = model ? model->Roots() : ResolveCatalogueRoots();
  shared->first = std::move(model);
  shared->timing = timing;
  shared->changeEvent.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
  shared->grownEvent.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!shared->changeEvent || !shared->grownEvent) return false;
  // Behind the window: the user's clicks and the first paint come first. A folder listing
  // under way ends on its own; a thread that outlives the close's wait (a listing hung on a
  // dead share) keeps its own share of the state and posts nothing more.
  const bool started = thread_.Start(
      L"disk watch",
      [shared](const StopSignal& stop) { Run(*shared, stop.Event()); },
      std::chrono::milliseconds(1000), WorkerThread::Options{0, THREAD_PRIORITY_BELOW_NORMAL});
  if (!started) return false;
  shared_ = std::move(shared);
  return true;
}

void CatalogueWatch::Stop() {
  if (!shared_) return;
  shared_->stop = true;
  thread_.Stop();
  shared_.reset();
}

SharedModel CatalogueWatch::TakeModel() {
  if (!shared_) return nullptr;
  std::lock_guard<std::mutex> hold(shared_->lock);
  return std::move(shared_->latest);
}

size_t CatalogueWatch::Walks() const { return shared_ ? shared_->walks.load() : 0; }

size_t CatalogueWatch::WatchedFolders() const { return shared_ ? shared_->watched.load() : 0; }
