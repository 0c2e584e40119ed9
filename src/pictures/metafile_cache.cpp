#include "pictures/metafile_cache.h"

#include <cstddef>
#include <cwchar>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pictures/cache_names.h"
#include "pictures/memory_dc.h"
#include "pictures/metafile_recorder.h"
#include "util/path_parts.h"
#include "util/delete_at_exit.h"
#include "util/environment.h"
#include "util/file_system.h"
#include "util/strings.h"
#include "util/work_folder.h"
#include "win/handles.h"

namespace {

// The cache folders met during the run are removed at exit when they are still empty: a list
// of the process's, since its work is done at the process's end.
DelFileE& CacheFoldersAtExit() {
  static DelFileE folders;
  return folders;
}

struct PathStatus {
  bool exists = false;
  bool folder = false;
  ULONGLONG lastWrite = 0;
  ULONGLONG size = 0;
};

std::wstring Folded(std::wstring text) {
  if (!text.empty()) ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// The folders asked about while a FolderListingScope lives: folded folder -> how often it was
// asked, and once listed, folded name -> status.
using Listing = std::unordered_map<std::wstring, PathStatus>;
struct FolderAnswers {
  std::wstring folded;
  bool cacheFolder = false;  // one of the picture cache's own folders
  bool keepable = false;     // ... on a volume whose folder times follow every change
  int asked = 0;
  bool listed = false;
  bool keptAsked = false;  // a listing kept from an earlier fill was looked for
  std::shared_ptr<const Listing> listing;
};

// Listings of the picture cache's own folders, kept from one fill to the next while the
// folder's last write stays: pictures go into these folders only as whole files put in place,
// which writes the folder, so an unchanged folder holds what it held. A folder written less
// than a tenth of a second before it was listed is not kept: file times come from the system
// clock, which moves in ticks of about 16 ms, and a change in the same tick would not show.
struct KeptListing {
  ULONGLONG folderWrite = 0;
  std::shared_ptr<const Listing> listing;
};
struct KeptListings {
  std::mutex lock;
  std::unordered_map<std::wstring, KeptListing> byFolder;  // by folded folder
};
constexpr ULONGLONG kSameTick = 1000000ULL;  // a tenth of a second in FILETIME units

ULONGLONG FolderWrite(const std::wstring& folder) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(folder.c_str(), GetFileExInfoStandard, &data) ||
      !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return 0;
  return FileTimeValue(data.ftLastWriteTime);
}

// Whether a folder's last write tells every change of its files, by drive letter.
struct DriveFacts {
  std::mutex lock;
  std::unordered_map<wchar_t, bool> follows;
};

// Cache folders seen or made during the run: a list of new files shares a few folders, and
// each folder is asked of the disk once rather than once per file. Recordings on the picture
// threads forget them while a fill asks: one lock for both.
struct CacheFolders {
  std::mutex lock;
  std::unordered_set<std::wstring> known;
};

}  // namespace

struct MetafileCache::State {
  std::wstring base;
  // The cache folders put on the exit list; the one met last, which most look-ups meet again,
  // answers without a look in the set.
  std::mutex registerLock;
  std::unordered_set<std::wstring> registered;
  std::wstring lastRegistered;
  CacheFolders folders;
  KeptListings kept;
  DriveFacts drives;
  std::shared_ptr<UnplayableFiles> unplayable = std::make_shared<UnplayableFiles>();
};

namespace {

using State = MetafileCache::State;

// Each cache folder goes on the exit list once, since every look-up of a picture passes here.
void RegisterCacheFolder(State& cache, const std::wstring& folder) {
  std::lock_guard<std::mutex> hold(cache.registerLock);
  if (folder == cache.lastRegistered) return;
  if (cache.registered.insert(folder).second) CacheFoldersAtExit().AddPath(folder);
  cache.lastRegistered = folder;
}

bool IsCacheFolder(const State& cache, const std::wstring& folded) {
  std::wstring root = cache.base + L"Cache.tmp\\";
  ::CharUpperBuffW(root.data(), static_cast<DWORD>(root.size()));
  return folded.size() >= root.size() && folded.compare(0, root.size(), root) == 0;
}

// Whether a folder's last write tells every change of its files on the volume of the folder
// (folded, with its drive): a local NTFS or ReFS volume. A network drive may answer from a
// cache of its own, and FAT volumes do not keep a folder's time up to date.
bool FolderTimesFollowChanges(DriveFacts& drives, const std::wstring& folded) {
  if (folded.size() < 3 || folded[1] != L':' || folded[2] != L'\\') return false;
  std::lock_guard<std::mutex> hold(drives.lock);
  auto& known = drives.follows;
  auto found = known.find(folded[0]);
  if (found != known.end()) return found->second;
  const std::wstring root = folded.substr(0, 3);
  wchar_t system[MAX_PATH + 1]{};
  const bool follows = ::GetDriveTypeW(root.c_str()) == DRIVE_FIXED &&
                       ::GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, system,
                                               MAX_PATH + 1) &&
                       (::lstrcmpiW(system, L"NTFS") == 0 || ::lstrcmpiW(system, L"ReFS") == 0);
  known.emplace(folded[0], follows);
  return follows;
}

std::shared_ptr<const Listing> KeptListingOf(KeptListings& kept, const FolderAnswers& answers,
                                             const std::wstring& folder) {
  if (!answers.keepable) return nullptr;
  std::lock_guard<std::mutex> hold(kept.lock);
  auto found = kept.byFolder.find(answers.folded);
  if (found == kept.byFolder.end()) return nullptr;
  const ULONGLONG written = FolderWrite(folder);
  if (written == 0 || written != found->second.folderWrite) {
    kept.byFolder.erase(found);
    return nullptr;
  }
  return found->second.listing;
}

// A picture half written by a recording that never finished (the program was ended while a
// recording it had let go on closing was still writing): a minute old, so that a recording of
// another running copy is never taken for one.
bool IsLeftOverPart(const std::wstring& foldedName, const PathStatus& status, ULONGLONG now) {
  constexpr ULONGLONG kMinute = 60 * 10000000ULL;
  return !status.folder && foldedName.size() > 5 && foldedName.compare(foldedName.size() - 5, 5, L".PART") == 0 &&
         status.lastWrite + kMinute <= now;
}

void KeepListing(KeptListings& kept, const FolderAnswers& answers, ULONGLONG folderWrite, ULONGLONG listedAt) {
  if (!answers.keepable || folderWrite == 0 || listedAt < folderWrite + kSameTick) return;
  std::lock_guard<std::mutex> hold(kept.lock);
  kept.byFolder[answers.folded] = KeptListing{folderWrite, answers.listing};
}
struct FolderListings {
  std::unordered_map<std::wstring, FolderAnswers> folders;  // by folded folder
  // The same answers by the folder's path as it was written: a fill asks about thousands of
  // names in a few folders, and folding the folder's path for each name would cost more than
  // the answer.
  std::unordered_map<std::wstring, FolderAnswers*> asWritten;
  // The folders asked last: a fill takes turns between a few folders, and finding one here
  // costs no copy of its path.
  struct Recent {
    std::wstring folder;
    FolderAnswers* answers = nullptr;
  };
  Recent recent[4];
  size_t nextRecent = 0;
};
// Each thread's own: the start's scan looks up pictures on a thread of its own.
FolderListings*& ActiveFolderListings() {
  thread_local FolderListings* listings = nullptr;
  return listings;
}

// A folder is listed once a few names in it were asked: a listing costs a walk of the whole
// folder, which pays for itself only over many names (the cache folders only grow).
constexpr int kAsksBeforeListing = 8;

// The folder's listing, or null while the status query should answer (few names asked yet,
// or a folder that can be passed through but not listed).
const Listing* ListingOf(State& cache, const std::wstring& path, size_t folderLength) {
  FolderListings& listings = *ActiveFolderListings();
  FolderAnswers* found = nullptr;
  for (const auto& recent : listings.recent)
    if (recent.answers && recent.folder.size() == folderLength &&
        std::wmemcmp(recent.folder.data(), path.data(), folderLength) == 0)
      found = recent.answers;
  if (!found) {
    std::wstring folder = path.substr(0, folderLength);
    auto written = listings.asWritten.find(folder);
    if (written == listings.asWritten.end()) {  // map nodes stay put while the map grows
      std::wstring folded = Folded(folder);
      FolderAnswers& answers = listings.folders[folded];
      if (answers.folded.empty()) {
        answers.cacheFolder = IsCacheFolder(cache, folded);
        answers.keepable = answers.cacheFolder && FolderTimesFollowChanges(cache.drives, folded);
        answers.folded = std::move(folded);
      }
      written = listings.asWritten.emplace(folder, &answers).first;
    }
    found = written->second;
    auto& slot = listings.recent[listings.nextRecent++ % std::size(listings.recent)];
    slot.folder = std::move(folder);
    slot.answers = found;
  }
  FolderAnswers& answers = *found;
  if (answers.listed) return answers.listing.get();
  const std::wstring folder = path.substr(0, folderLength);
  if (!answers.keptAsked) {
    answers.keptAsked = true;
    if ((answers.listing = KeptListingOf(cache.kept, answers, folder))) {
      answers.listed = true;
      return answers.listing.get();
    }
  }
  if (++answers.asked < kAsksBeforeListing) return nullptr;
  // The folder's last write before it is listed: a change while it is listed moves it on.
  const ULONGLONG folderWrite = FolderWrite(folder);
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  Listing listing;
  bool deletedParts = false;
  WIN32_FIND_DATAW data{};
  const std::wstring pattern = folder + (folder.back() == L'\\' ? L"*" : L"\\*");
  // Without the short names: making them is most of a listing's cost on some systems, and a
  // name that may be one is asked of the file system itself (see ListingAnswers).
  win::FindHandle find(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                          FIND_FIRST_EX_LARGE_FETCH));
  if (!find) {
    const DWORD error = ::GetLastError();
    // Only a folder that is not there is known to hold nothing.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return nullptr;
  } else {
    listing.reserve(256);
    std::vector<std::wstring> leftOver;
    std::wstring name;
    do {
      const wchar_t* file = data.cFileName;
      if (file[0] == L'.' && (file[1] == 0 || (file[1] == L'.' && file[2] == 0))) continue;
      name.assign(file);
      ::CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
      const PathStatus status{true, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                              FileTimeValue(data.ftLastWriteTime),
                              (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow};
      if (answers.cacheFolder && IsLeftOverPart(name, status, FileTimeValue(now))) {
        leftOver.push_back(file);
        continue;
      }
      listing.emplace(name, status);
    } while (::FindNextFileW(find.get(), &data));
    if (::GetLastError() != ERROR_NO_MORE_FILES) return nullptr;  // cut short: not the whole folder
    const std::wstring within = folder.back() == L'\\' ? folder : folder + L"\\";
    for (const std::wstring& part : leftOver) ::DeleteFileW((within + part).c_str());
    deletedParts = !leftOver.empty();
  }
  answers.listing = std::make_shared<const Listing>(std::move(listing));
  answers.listed = true;
  // Left-over parts deleted just now wrote the folder since its time was read: not kept.
  if (!deletedParts) KeepListing(cache.kept, answers, folderWrite, FileTimeValue(now));
  return answers.listing.get();
}

// Whether a listing can answer for the path exactly as the status query would: a plain name
// in a local folder given with its drive.
bool ListingAnswers(const std::wstring& path, size_t sep) {
  if (!ActiveFolderListings() || sep == std::wstring::npos || sep + 1 >= path.size() || path.size() < 4 ||
      path[1] != L':' || path[2] != L'\\')
    return false;
  const wchar_t last = path.back();
  if (last == L'.' || last == L' ') return false;  // the system trims these: leave it to the system
  // A short name is not in a listing made without them.
  if (path.find(L'~', sep + 1) != std::wstring::npos) return false;
  return path.find_first_of(L"*?\"<>|", 2) == std::wstring::npos && path.find(L"\\.", 2) == std::wstring::npos;
}

// Existence as the cache sees it: the access test for network paths, else the file status,
// which also tells the kind and the last write.
PathStatus StatusOf(State& cache, const std::wstring& path) {
  PathStatus status;
  if (path.empty()) return status;
  if (IsNetworkPath(path)) {
    status.exists = AccessExists(path);
    return status;
  }
  std::wstring slashed;
  const std::wstring* given = &path;
  if (path.find(L'/') != std::wstring::npos) {
    slashed = path;
    for (auto& c : slashed)
      if (c == L'/') c = L'\\';
    given = &slashed;
  }
  const std::wstring& p = *given;
  const size_t sep = p.rfind(L'\\');
  if (ListingAnswers(p, sep)) {
    if (const Listing* listing = ListingOf(cache, p, sep == 2 ? 3 : sep)) {
      auto found = listing->find(Folded(p.substr(sep + 1)));
      return found == listing->end() ? status : found->second;
    }
  }
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &data)) return status;
  status.exists = true;
  status.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.lastWrite = FileTimeValue(data.ftLastWriteTime);
  status.size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return status;
}

bool ExistsInListing(State& cache, const std::wstring& path) { return StatusOf(cache, path).exists; }

bool IsMetafileExtension(const std::wstring& ext) {
  std::wstring e = ToLowerCase(ext);
  return e == L"emf" || e == L"wmf";
}

}  // namespace

// ---- folders ----

namespace {

// The long form of the system's temporary folder, with its trailing backslash; empty when the
// system gives none.
std::wstring TemporaryFolder() {
  wchar_t shortForm[MAX_PATH]{}, longForm[MAX_PATH]{};
  DWORD n = ::GetTempPathW(MAX_PATH, shortForm);
  if (n == 0 || n >= MAX_PATH) return std::wstring();
  DWORD m = ::GetLongPathNameW(shortForm, longForm, MAX_PATH);
  std::wstring t = (m > 0 && m < MAX_PATH) ? longForm : shortForm;
  if (!t.empty() && t.back() != L'\\') t += L'\\';
  return t;
}

}  // namespace

namespace {

// The folder's path as Folder forms it, without touching the disk.
std::wstring CacheFolderPath(const State& cache, const std::wstring& root, std::initializer_list<std::wstring> levels) {
  // Made in one piece: every look-up of a picture forms its folder's path.
  const std::wstring& base = cache.base;
  size_t length = base.size() + root.size() + 1;
  for (const auto& level : levels) length += level.size() + 1;
  std::wstring folder;
  folder.reserve(length);
  folder.append(base).append(root);
  for (const auto& level : levels)
    if (!level.empty()) folder.append(1, L'\\').append(level);
  folder.append(1, L'\\');
  return folder;
}

std::wstring MakeCacheFolder(const State& cache, const std::wstring& root, std::initializer_list<std::wstring> levels) {
  std::wstring folder = CacheFolderPath(cache, root, levels);
  if (IsFolder(folder) || MakeFolder(folder)) return folder;
  return cache.base + root;
}

// The cache file name in its folder: an existing file answers at once (its folder exists
// too, so one existence test serves both); otherwise the folder is made first.
std::wstring CacheFile(State& cache, std::initializer_list<std::wstring> levels, const std::wstring& name,
                       PathStatus* status) {
  std::wstring folder = CacheFolderPath(cache, L"Cache.tmp", levels);
  RegisterCacheFolder(cache, StripSeparator(folder));
  *status = StatusOf(cache, folder + name);
  CacheFolders& folders = cache.folders;
  {
    std::lock_guard<std::mutex> hold(folders.lock);
    if (status->exists || folders.known.count(folder)) return folder + name;
  }
  std::wstring made = MakeCacheFolder(cache, L"Cache.tmp", levels);
  if (made == folder) {
    std::lock_guard<std::mutex> hold(folders.lock);
    folders.known.insert(folder);
  }
  return made + name;
}

}  // namespace

namespace {

// The cache file of path, and what is there already.
std::wstring CachePathOf(State& cache, const std::wstring& path, PathStatus& status) {
  std::wstring ext = CacheExtension(path);
  std::wstring key = ShortenCacheKey(path);
  if (IsImageExtension(ext)) {
    std::wstring primary = CacheFile(cache, {L"CachMF", L"DIB", ext, L"00256"}, FlattenPath(key) + L".emf", &status);
    RegisterCacheFolder(cache,
                        FolderPart(StripSeparator(CacheFolderPath(cache, L"Cache.tmp", {L"CachMF", L"DIB", ext, L"00256"}))));
    if (status.exists) return primary;
    std::wstring alternative = CacheFile(cache, {L"CachMF", L"DIB", L"00256"}, FlattenPath(path) + L".emf", &status);
    return status.exists ? alternative : primary;
  }
  if (IsMetafileExtension(ext)) return CacheFile(cache, {L"CachMF", L"_MF", ext}, FlattenPath(key), &status);
  return CacheFile(cache, {L"CachMF", L"Other", ext}, FlattenPath(key) + L".emf", &status);
}

}  // namespace

MetafileCache::MetafileCache() : state_(std::make_unique<State>()) { state_->base = TemporaryFolder(); }

MetafileCache::~MetafileCache() = default;

const std::wstring& MetafileCache::Base() const { return state_->base; }

const std::shared_ptr<UnplayableFiles>& MetafileCache::Unplayable() const { return state_->unplayable; }

std::wstring MetafileCache::Folder(const std::wstring& root, std::initializer_list<std::wstring> levels) {
  return MakeCacheFolder(*state_, root, levels);
}

void MetafileCache::ForgetFolders() {
  std::lock_guard<std::mutex> hold(state_->folders.lock);
  state_->folders.known.clear();
}

bool MetafileCache::Record(const std::wstring& source, const std::wstring& metafile) {
  switch (RecordPictureFile(source, metafile)) {
    case RecordedFile::kNoFile: ForgetFolders(); break;
    case RecordedFile::kPlaced: state_->unplayable->Forget(metafile); break;
    case RecordedFile::kNothing: break;
  }
  return true;
}

FolderListingScope::FolderListingScope() : outermost_(ActiveFolderListings() == nullptr) {
  if (outermost_) ActiveFolderListings() = new FolderListings();
}

FolderListingScope::~FolderListingScope() {
  if (!outermost_) return;
  delete ActiveFolderListings();
  ActiveFolderListings() = nullptr;
}

std::wstring MetafileCache::CachePath(const std::wstring& path) {
  PathStatus status;
  return CachePathOf(*state_, path, status);
}

MetafileLookup MetafileCache::LookUp(const std::wstring& path) {
  State& cache = *state_;
  MetafileLookup lookup;
  // The same answer as the file-exists test, from the status query that also gives the time.
  const PathStatus source = StatusOf(cache, path);
  if (!source.exists) {
    lookup.metafile = ReplaceExtension(JoinFolder(GetDailyFolder(), FileNamePart(path)), L"emf");
    lookup.exists = ExistsInListing(cache, lookup.metafile);
    return lookup;
  }
  lookup.sourceIsFile = !source.folder && !IsNetworkPath(path);
  lookup.sourceWrite = source.lastWrite;
  PathStatus status;
  lookup.metafile = CachePathOf(cache, path, status);
  lookup.inCache = true;
  if (status.exists) {
    lookup.exists = true;
    lookup.metafileWrite = status.lastWrite;
    lookup.metafileSize = status.size;
    lookup.foundUnplayable = cache.unplayable->Contains(lookup.metafile);
    return lookup;
  }
  for (const std::wstring& candidate : {path + L".emf", ReplaceExtension(path, L"emf")}) {
    if (ExistsInListing(cache, candidate)) {
      lookup.metafile = candidate;
      lookup.exists = true;
      lookup.inCache = false;
      return lookup;
    }
  }
  return lookup;
}

bool NeedsRecording(const MetafileLookup& lookup) {
  if (!lookup.exists) return true;
  // A cache file that cannot be played would stay a grey cell for ever.
  constexpr ULONGLONG kSmallestMetafile = offsetof(ENHMETAHEADER, cbPixelFormat) + sizeof(EMREOF);
  if (lookup.inCache && !IsNetworkPath(lookup.metafile) &&
      (lookup.metafileSize < kSmallestMetafile || lookup.foundUnplayable))
    return true;
  // A picture beside the source is the user's own: it is never written over.
  if (!lookup.inCache || !lookup.sourceIsFile || lookup.sourceWrite == 0 || lookup.metafileWrite == 0) return false;
  if (lookup.metafileWrite >= lookup.sourceWrite) return false;
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  return lookup.sourceWrite <= FileTimeValue(now);
}

std::wstring MetafileCache::MetafilePath(const std::wstring& path) { return LookUp(path).metafile; }
