// Where the recorded pictures of files live: a disk cache below the temporary folder
// ("Cache.tmp\CachMF"), and the day's work folder for paths that do not exist.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>

// The metafile that holds (or will hold) the picture of path; never empty.
[[nodiscard]] std::wstring GetMetafilePath(const std::wstring& path);

// All that one look-up of a picture learns, so that a fill asks the disk once per entry.
struct MetafileLookup {
  std::wstring metafile;       // what GetMetafilePath answers
  bool exists = false;         // a file is there
  bool inCache = false;        // the metafile is the cache's own file, not one beside the source
  bool sourceIsFile = false;   // the source exists and is not a folder
  ULONGLONG sourceWrite = 0;   // last writes as FILETIME numbers; 0 when unknown
  ULONGLONG metafileWrite = 0;
  ULONGLONG metafileSize = 0;  // of the cache's file
};
[[nodiscard]] MetafileLookup LookUpMetafile(const std::wstring& path);
// Whether the entry's picture must be recorded: it is missing, it is the cache's recording
// of a file written after it (a file dated in the future cannot be told and is left alone),
// or it is the cache's file but cannot be played (shorter than a metafile header, or found
// unplayable when it was drawn).
[[nodiscard]] bool NeedsRecording(const MetafileLookup& lookup);
[[nodiscard]] std::wstring GetCachePath(const std::wstring& path);
// temporary folder + root + levels (empty ones left out), created, with a trailing
// backslash; temporary folder + root without one when it cannot be created.
[[nodiscard]] std::wstring GetCacheFolder(const std::wstring& root, std::initializer_list<std::wstring> levels);
// While one lives, the look-ups above answer from one listing per folder instead of one
// status query per file: a fill asks about thousands of files in a few folders, and a name
// that is not there can cost a walk of its whole folder on some file systems. Files made while
// it lives are not seen; a fill asks about each file once. It answers the look-ups of the
// thread that made it.
class FolderListingScope {
 public:
  FolderListingScope();
  ~FolderListingScope();
  FolderListingScope(const FolderListingScope&) = delete;
  FolderListingScope& operator=(const FolderListingScope&) = delete;

 private:
  bool outermost_;
};

// Forgets which cache folders were seen during the run, so that the next look-up makes them
// again (a recording that could not be opened may have lost its folder).
void ForgetCacheFolders();
// The long form of the system's temporary folder, with its trailing backslash.
[[nodiscard]] const std::wstring& GetCacheBase();
