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
#include "util/path_parts.h"
#include "util/delete_at_exit.h"
#include "util/environment.h"
#include "util/file_system.h"
#include "util/strings.h"
#include "util/work_folder.h"
#include "win/handles.h"
#include "win/seams.h"

namespace {

// Cache folders met during the run; removed at exit when they are still empty. Each is
// registered once, since every look-up of a picture passes here; the folder met last, which
// most look-ups meet again, answers without a look in the set.
void RegisterCacheFolder(const std::wstring& folder) {
  static DelFileE folders;
  static std::unordered_set<std::wstring> registered;
  static std::wstring last;
  // Forgetting which folders were met keeps them on the exit list; one met again is listed
  // twice, and removing a folder twice is harmless.
  static seams::ProcessState reset([] {
    registered.clear();
    last.clear();
  });
  if (folder == last) return;
  if (registered.insert(folder).second) folders.AddPath(folder);
  last = folder;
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
KeptListings& Kept() {
  static KeptListings& kept = *new KeptListings;  // never destroyed: see KnownCacheFolders
  static seams::ProcessState forget([] {
    std::lock_guard<std::mutex> hold(kept.lock);
    kept.byFolder.clear();
  });
  return kept;
}
constexpr ULONGLONG kSameTick = 1000000ULL;  // a tenth of a second in FILETIME units

ULONGLONG FolderWrite(const std::wstring& folder) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(folder.c_str(), GetFileExInfoStandard, &data) ||
      !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return 0;
  return FileTimeValue(data.ftLastWriteTime);
}

bool IsCacheFolder(const std::wstring& folded) {
  std::wstring root = GetCacheBase() + L"Cache.tmp\\";
  ::CharUpperBuffW(root.data(), static_cast<DWORD>(root.size()));
  return folded.size() >= root.size() && folded.compare(0, root.size(), root) == 0;
}

// Whether a folder's last write tells every change of its files on the volume of the folder
// (folded, with its drive): a local NTFS or ReFS volume. A network drive may answer from a
// cache of its own, and FAT volumes do not keep a folder's time up to date.
bool FolderTimesFollowChanges(const std::wstring& folded) {
  if (folded.size() < 3 || folded[1] != L':' || folded[2] != L'\\') return false;
  static std::mutex& lock = *new std::mutex;  // never destroyed: see KnownCacheFolders
  static auto& known = *new std::unordered_map<wchar_t, bool>;  // by drive letter
  static seams::ProcessState forget([] {
    std::lock_guard<std::mutex> hold(lock);
    known.clear();
  });
  std::lock_guard<std::mutex> hold(lock);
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

std::shared_ptr<const Listing> KeptListingOf(const FolderAnswers& answers, const std::wstring& folder) {
  if (!answers.keepable) return nullptr;
  KeptListings& kept = Kept();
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

void KeepListing(const FolderAnswers& answers, ULONGLONG folderWrite, ULONGLONG listedAt) {
  if (!answers.keepable || folderWrite == 0 || listedAt < folderWrite + kSameTick) return;
  KeptListings& kept = Kept();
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
const Listing* ListingOf(const std::wstring& path, size_t folderLength) {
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
        answers.cacheFolder = IsCacheFolder(folded);
        answers.keepable = answers.cacheFolder && FolderTimesFollowChanges(folded);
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
    if ((answers.listing = KeptListingOf(answers, folder))) {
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
  if (!deletedParts) KeepListing(answers, folderWrite, FileTimeValue(now));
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
PathStatus StatusOf(const std::wstring& path) {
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
    if (const Listing* listing = ListingOf(p, sep == 2 ? 3 : sep)) {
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

bool ExistsInListing(const std::wstring& path) { return StatusOf(path).exists; }

bool IsMetafileExtension(const std::wstring& ext) {
  std::wstring e = ToLowerCase(ext);
  return e == L"emf" || e == L"wmf";
}

}  // namespace

// ---- folders ----

const std::wstring& GetCacheBase() {
  // The system's answer does not change while the program runs; the long-form conversion
  // walks the disk, so it is done once.
  static std::wstring& base = *new std::wstring;  // never destroyed: see KnownCacheFolders
  static bool known = false;
  static seams::ProcessState reset([] {
    base.clear();
    known = false;
  });
  if (!known) {
    base = [] {
      wchar_t shortForm[MAX_PATH]{}, longForm[MAX_PATH]{};
      DWORD n = ::GetTempPathW(MAX_PATH, shortForm);
      if (n == 0 || n >= MAX_PATH) return std::wstring();
      DWORD m = ::GetLongPathNameW(shortForm, longForm, MAX_PATH);
      std::wstring t = (m > 0 && m < MAX_PATH) ? longForm : shortForm;
      if (!t.empty() && t.back() != L'\\') t += L'\\';
      return t;
    }();
    known = true;
  }
  return base;
}

namespace {

// The folder's path as GetCacheFolder forms it, without touching the disk.
std::wstring CacheFolderPath(const std::wstring& root, std::initializer_list<std::wstring> levels) {
  // Made in one piece: every look-up of a picture forms its folder's path.
  const std::wstring& base = GetCacheBase();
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

// Cache folders seen or made during the run: a list of new files shares a few folders, and
// each folder is asked of the disk once rather than once per file.
// Recordings on the picture worker forget them while a fill asks: one lock for both.
struct CacheFolders {
  std::mutex lock;
  std::unordered_set<std::wstring> known;
};
CacheFolders& KnownCacheFolders() {
  // Never destroyed, like every static a picture thread reaches: a thread left recording after
  // the close (a share that does not answer) may still use it while the process exits.
  static CacheFolders& folders = *new CacheFolders;
  static seams::ProcessState forget([] {
    std::lock_guard<std::mutex> hold(folders.lock);
    folders.known.clear();
  });
  return folders;
}

// The cache file name in its folder: an existing file answers at once (its folder exists
// too, so one existence test serves both); otherwise the folder is made first.
std::wstring CacheFile(std::initializer_list<std::wstring> levels, const std::wstring& name, PathStatus* status) {
  std::wstring folder = CacheFolderPath(L"Cache.tmp", levels);
  RegisterCacheFolder(StripSeparator(folder));
  *status = StatusOf(folder + name);
  CacheFolders& folders = KnownCacheFolders();
  {
    std::lock_guard<std::mutex> hold(folders.lock);
    if (status->exists || folders.known.count(folder)) return folder + name;
  }
  std::wstring made = GetCacheFolder(L"Cache.tmp", levels);
  if (made == folder) {
    std::lock_guard<std::mutex> hold(folders.lock);
    folders.known.insert(folder);
  }
  return made + name;
}

}  // namespace

std::wstring GetCacheFolder(const std::wstring& root, std::initializer_list<std::wstring> levels) {
  std::wstring folder = CacheFolderPath(root, levels);
  if (IsFolder(folder) || MakeFolder(folder)) return folder;
  return GetCacheBase() + root;
}

namespace {

// The cache file of path, and what is there already.
std::wstring CachePathOf(const std::wstring& path, PathStatus& status) {
  std::wstring ext = CacheExtension(path);
  std::wstring key = ShortenCacheKey(path);
  if (IsImageExtension(ext)) {
    std::wstring primary = CacheFile({L"CachMF", L"DIB", ext, L"00256"}, FlattenPath(key) + L".emf", &status);
    RegisterCacheFolder(FolderPart(StripSeparator(CacheFolderPath(L"Cache.tmp", {L"CachMF", L"DIB", ext, L"00256"}))));
    if (status.exists) return primary;
    std::wstring alternative = CacheFile({L"CachMF", L"DIB", L"00256"}, FlattenPath(path) + L".emf", &status);
    return status.exists ? alternative : primary;
  }
  if (IsMetafileExtension(ext)) return CacheFile({L"CachMF", L"_MF", ext}, FlattenPath(key), &status);
  return CacheFile({L"CachMF", L"Other", ext}, FlattenPath(key) + L".emf", &status);
}

}  // namespace

void ForgetCacheFolders() {
  CacheFolders& folders = KnownCacheFolders();
  std::lock_guard<std::mutex> hold(folders.lock);
  folders.known.clear();
}

FolderListingScope::FolderListingScope() : outermost_(ActiveFolderListings() == nullptr) {
  if (outermost_) ActiveFolderListings() = new FolderListings();
}

FolderListingScope::~FolderListingScope() {
  if (!outermost_) return;
  delete ActiveFolderListings();
  ActiveFolderListings() = nullptr;
}

std::wstring GetCachePath(const std::wstring& path) {
  PathStatus status;
  return CachePathOf(path, status);
}

MetafileLookup LookUpMetafile(const std::wstring& path) {
  MetafileLookup lookup;
  // The same answer as the file-exists test, from the status query that also gives the time.
  const PathStatus source = StatusOf(path);
  if (!source.exists) {
    lookup.metafile = ReplaceExtension(JoinFolder(GetDailyFolder(), FileNamePart(path)), L"emf");
    lookup.exists = ExistsInListing(lookup.metafile);
    return lookup;
  }
  lookup.sourceIsFile = !source.folder && !IsNetworkPath(path);
  lookup.sourceWrite = source.lastWrite;
  PathStatus cache;
  lookup.metafile = CachePathOf(path, cache);
  lookup.inCache = true;
  if (cache.exists) {
    lookup.exists = true;
    lookup.metafileWrite = cache.lastWrite;
    lookup.metafileSize = cache.size;
    return lookup;
  }
  for (const std::wstring& candidate : {path + L".emf", ReplaceExtension(path, L"emf")}) {
    if (ExistsInListing(candidate)) {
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
      (lookup.metafileSize < kSmallestMetafile || WasFoundUnplayable(lookup.metafile)))
    return true;
  // A picture beside the source is the user's own: it is never written over.
  if (!lookup.inCache || !lookup.sourceIsFile || lookup.sourceWrite == 0 || lookup.metafileWrite == 0) return false;
  if (lookup.metafileWrite >= lookup.sourceWrite) return false;
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  return lookup.sourceWrite <= FileTimeValue(now);
}

std::wstring GetMetafilePath(const std::wstring& path) { return LookUpMetafile(path).metafile; }
