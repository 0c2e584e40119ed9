// Where the recorded pictures of files live: a disk cache below the temporary folder
// ("Cache.tmp\CachMF"), and the day's work folder for paths that do not exist.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <memory>
#include <string>

// All that one look-up of a picture learns, so that a fill asks the disk once per entry.
struct MetafileLookup {
  std::wstring metafile;       // what GetMetafilePath answers
  bool exists = false;         // a file is there
  bool inCache = false;        // the metafile is the cache's own file, not one beside the source
  bool sourceIsFile = false;   // the source exists and is not a folder
  ULONGLONG sourceWrite = 0;   // last writes as FILETIME numbers; 0 when unknown
  ULONGLONG metafileWrite = 0;
  ULONGLONG metafileSize = 0;  // of the cache's file
  bool foundUnplayable = false;  // the cache's file was found unplayable when it was drawn
};
// Whether the entry's picture must be recorded: it is missing, it is the cache's recording
// of a file written after it (a file dated in the future cannot be told and is left alone),
// or it is the cache's file but cannot be played (shorter than a metafile header, or found
// unplayable when it was drawn).
[[nodiscard]] bool NeedsRecording(const MetafileLookup& lookup);

class UnplayableFiles;

// The disk cache of one run: what it learns of its folders as it goes (the temporary folder's
// long form, the cache folders seen or made, the listings of unchanged cache folders) and the
// files found unplayable. The program makes one at its start and hands it down; a test makes a
// fresh one. Safe to use from several threads.
class MetafileCache {
 public:
  // Asks the system for its temporary folder once, here.
  MetafileCache();
  ~MetafileCache();
  MetafileCache(const MetafileCache&) = delete;
  MetafileCache& operator=(const MetafileCache&) = delete;

  // The long form of the system's temporary folder, with its trailing backslash.
  [[nodiscard]] const std::wstring& Base() const;
  // The metafile that holds (or will hold) the picture of path; never empty.
  [[nodiscard]] std::wstring MetafilePath(const std::wstring& path);
  [[nodiscard]] MetafileLookup LookUp(const std::wstring& path);
  [[nodiscard]] std::wstring CachePath(const std::wstring& path);
  // temporary folder + root + levels (empty ones left out), created, with a trailing
  // backslash; temporary folder + root without one when it cannot be created.
  [[nodiscard]] std::wstring Folder(const std::wstring& root, std::initializer_list<std::wstring> levels);
  // Forgets which cache folders were seen, so that the next look-up makes them again (a
  // recording that could not be opened may have lost its folder).
  void ForgetFolders();
  // Records the picture of source into metafile (RecordIconMetafile) and keeps the cache's
  // knowledge true: a recording that could not make its file forgets the folders, one put in
  // place forgets that its file was unplayable.
  bool Record(const std::wstring& source, const std::wstring& metafile);
  // The files found unplayable, shared with those who draw the cache's files.
  [[nodiscard]] const std::shared_ptr<UnplayableFiles>& Unplayable() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// While one lives, a cache's look-ups answer from one listing per folder instead of one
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

