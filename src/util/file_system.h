// File-system services: attributes and status, existence and folder tests that also work
// on network paths, folder chains, copying, retried opens and duplicate removal.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "win/handles.h"

// A file time as one count of 100-nanosecond intervals, for comparing and subtracting.
[[nodiscard]] inline ULONGLONG FileTimeValue(const FILETIME& t) {
  return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// Every "/" turned into a backslash and one trailing separator removed.
[[nodiscard]] std::wstring NormalizeSlashes(const std::wstring& path);
// A path beginning with two backslashes (after slash normalisation).
[[nodiscard]] bool IsNetworkPath(const std::wstring& path);
// The access test (_waccess, existence only), used for network paths.
[[nodiscard]] bool AccessExists(const std::wstring& path);

// F_Attribute: a file's attributes (read-only, hidden, system, folder...), with ways to set
// and clear them on disk.
// The attributes of one path, read once at construction.
class F_Attribute {
 public:
  explicit F_Attribute(const std::wstring& path);
  virtual ~F_Attribute() = default;
  virtual bool IsInvalid() const { return attributes_ == INVALID_FILE_ATTRIBUTES; }
  virtual DWORD GetAttributes() const { return attributes_; }
  virtual std::wstring GetPath() const { return path_; }
  virtual DWORD HasAttributes(DWORD mask) const { return mask & attributes_; }
  virtual bool ClearAttributes(DWORD mask);
  virtual bool SetAttributes(DWORD mask);
  virtual bool ClearProtection();
  virtual bool ClearIfSet(DWORD mask);

 private:
  std::wstring path_;
  DWORD attributes_ = INVALID_FILE_ATTRIBUTES;
};

// F_Stat: a file's status (size, times, mode) as the C runtime's stat reports it.
// The status of one path, read once at construction.
class F_Stat {
 public:
  explicit F_Stat(const std::wstring& path);
  virtual ~F_Stat() = default;
  virtual bool Failed() const { return error_ != 0; }
  virtual int64_t GetSize() const { return size_; }
  virtual int64_t GetAccessTime() const { return atime_; }
  virtual int64_t GetModifyTime() const { return mtime_; }
  virtual int64_t GetCreateTime() const { return ctime_; }
  virtual unsigned GetMode() const { return mode_; }
  virtual bool IsRegularFile() const;
  virtual bool IsDirectory() const;

 private:
  unsigned mode_ = 0;
  int64_t size_ = 0, atime_ = 0, mtime_ = 0, ctime_ = 0;
  int error_ = 0;
};

[[nodiscard]] bool FileExists(const std::wstring& path, bool nonEmptyOnly = false);
[[nodiscard]] bool IsFolder(const std::wstring& path);
// Creates the folder and its missing parents; true when it exists afterwards.
bool MakeFolder(const std::wstring& path);
bool CopyFileTo(const std::wstring& source, const std::wstring& target);
// True when the folder holds nothing but "." and "..".
[[nodiscard]] bool IsEmptyFolder(const std::wstring& folder);
// IsEmptyFolder of the path when it is a folder, else of its folder part.
[[nodiscard]] bool IsFolderOfEmpty(const std::wstring& path);

// How long the opens below keep trying while another process holds the file: about ten
// seconds. Tests put shorter bounds in place; returns the one it replaces.
struct OpenRetry {
  int attempts = 100;
  DWORD pauseMs = 100;
};
OpenRetry SetOpenRetry(OpenRetry retry);

// Opens a C stream, retrying for the bound above while another process holds the file.
[[nodiscard]] FILE* OpenFileRetry(const std::wstring& path, const std::wstring& mode);
// Opens the file for reading (deny-write sharing), retrying while it is locked.
bool OpenForReadRetry(const std::wstring& path, win::FileHandle& file);
// Creates the file for exclusive read-write, retrying while it is locked.
bool OpenForWriteRetry(const std::wstring& path, win::FileHandle& file);

// Removes repeated texts, keeping the first of each and the order.
bool RemoveDuplicates(std::vector<std::wstring>& list);
