// Lists of files and folders removed when the program ends: each list is a function-level
// static whose destructor first copies flagged files back to where they belong, then deletes.
// Non-empty folders and files in use stay on disk. Each list has a lock of its own: worker
// threads add paths while a session's end may run the lists on the window's thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

// Does now what the end of the program does for every list alive: copies back, then deletes,
// and empties the lists. For a session that ends with the program open: the system then ends
// the process without running static destructors.
void RunExitLists();

// DelFileE: the delete-at-exit list of files.
// Deletes in the order the paths were added; folders that are not yet empty are tried again
// after everything else has gone.
class DelFileE {
 public:
  DelFileE();
  DelFileE(const DelFileE&) = delete;
  DelFileE& operator=(const DelFileE&) = delete;

  virtual ~DelFileE();
  // Stored without a trailing separator.
  virtual bool AddPath(const std::wstring& path);
  virtual bool AddPaths(const std::vector<std::wstring>& paths);
  // The file is copied to target before it is deleted; when that copy fails it is kept.
  virtual bool AddPathWithCopy(const std::wstring& path, const std::wstring& target);
  virtual bool CopyBack();
  virtual bool DeleteAll();

  [[nodiscard]] std::vector<std::wstring> Paths() const;
  [[nodiscard]] std::vector<std::wstring> Targets() const;

 private:
  mutable std::recursive_mutex lock_;  // recursive: the virtual members call each other
  std::vector<std::wstring> paths_;
  std::vector<std::wstring> targets_;  // index-aligned with paths_
};

// DelFF_E: the delete-at-exit list of files and folders (the one the trace log uses).
// Deletes in descending path order, so that the entries of a folder go before the folder.
class DelFF_E {
 public:
  DelFF_E();
  DelFF_E(const DelFF_E&) = delete;
  DelFF_E& operator=(const DelFF_E&) = delete;

  virtual ~DelFF_E();
  virtual bool AddPath(const std::wstring& path);
  virtual bool AddPath(const wchar_t* path);
  virtual bool AddPaths(const std::vector<std::wstring>& paths);
  // The file is copied to target (its folder made when missing) before it is deleted; when
  // that copy fails it is kept.
  virtual bool AddPathWithCopy(const std::wstring& path, const std::wstring& target);
  virtual bool CopyBack();
  virtual bool DeleteAll();
  // Takes the path (compared without regard to case or separator form) off the list: it stays.
  virtual bool KeepPath(const std::wstring& path);
  // Forgets every path without deleting anything (for a fresh start in tests).
  virtual bool Clear();

  [[nodiscard]] std::vector<std::wstring> Paths() const;
  [[nodiscard]] std::vector<std::wstring> Targets() const;

 private:
  mutable std::recursive_mutex lock_;  // recursive: the virtual members call each other
  std::vector<std::wstring> paths_;
  std::vector<std::wstring> targets_;  // index-aligned with paths_
};
