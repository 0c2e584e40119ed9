#include "util/file_system.h"

#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <wchar.h>

#include <cerrno>
#include <unordered_set>

std::wstring NormalizeSlashes(const std::wstring& path) {
  std::wstring p = path;
  for (auto& c : p)
    if (c == L'/') c = L'\\';
  if (!p.empty() && p.back() == L'\\') p.pop_back();
  return p;
}

bool IsNetworkPath(const std::wstring& path) {
  return path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/');
}

bool AccessExists(const std::wstring& path) { return ::_waccess(path.c_str(), 0) == 0; }

// ---- F_Attribute ----

F_Attribute::F_Attribute(const std::wstring& path) {
  std::wstring p = NormalizeSlashes(path);
  attributes_ = ::GetFileAttributesW(p.c_str());
  if (attributes_ != INVALID_FILE_ATTRIBUTES) path_ = p;
}

bool F_Attribute::ClearAttributes(DWORD mask) { return ::SetFileAttributesW(path_.c_str(), attributes_ & ~mask); }
bool F_Attribute::SetAttributes(DWORD mask) { return ::SetFileAttributesW(path_.c_str(), attributes_ | mask); }
bool F_Attribute::ClearProtection() {
  return ClearIfSet(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
}
bool F_Attribute::ClearIfSet(DWORD mask) { return HasAttributes(mask) ? ClearAttributes(mask) : true; }

// ---- F_Stat ----

namespace {

int64_t FileTimeToUnix(const FILETIME& ft) {
  ULARGE_INTEGER u;
  u.LowPart = ft.dwLowDateTime;
  u.HighPart = ft.dwHighDateTime;
  if (u.QuadPart == 0) return 0;
  return static_cast<int64_t>(u.QuadPart / 10000000ULL) - 11644473600LL;
}

}  // namespace

F_Stat::F_Stat(const std::wstring& path) {
  std::wstring p = path;
  for (auto& c : p)
    if (c == L'/') c = L'\\';
  struct _stat64 st {};
  if (::_wstat64(p.c_str(), &st) == 0) {
    mode_ = st.st_mode;
    size_ = st.st_size;
    atime_ = st.st_atime;
    mtime_ = st.st_mtime;
    ctime_ = st.st_ctime;
    return;
  }
  error_ = errno;
  if (error_ == 0) error_ = ENOENT;
  if (error_ != EINVAL && error_ != ENOENT) return;
  // The C run-time rejects some valid paths (a trailing backslash, a share root): ask the system.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  std::wstring q = NormalizeSlashes(p);
  if (q.empty() || !::GetFileAttributesExW(q.c_str(), GetFileExInfoStandard, &data)) return;
  error_ = 0;
  size_ = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  atime_ = FileTimeToUnix(data.ftLastAccessTime);
  mtime_ = FileTimeToUnix(data.ftLastWriteTime);
  ctime_ = FileTimeToUnix(data.ftCreationTime);
  mode_ = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? _S_IFDIR : _S_IFREG;
}

bool F_Stat::IsRegularFile() const { return (mode_ & _S_IFMT) == _S_IFREG; }
bool F_Stat::IsDirectory() const { return (mode_ & _S_IFMT) == _S_IFDIR; }

// ---- tests of existence ----

bool FileExists(const std::wstring& path, bool nonEmptyOnly) {
  if (path.empty()) return false;
  if (IsNetworkPath(path)) return AccessExists(path);
  F_Stat st(path);
  if (st.Failed()) return false;
  if (nonEmptyOnly && st.GetSize() == 0 && !st.IsDirectory()) return false;
  return true;
}

bool IsFolder(const std::wstring& path) {
  if (path.empty()) return false;
  if (IsNetworkPath(path)) return AccessExists(path);
  F_Stat st(path);
  return !st.Failed() && st.IsDirectory();
}

bool RemoveDuplicates(std::vector<std::wstring>& list) {
  std::unordered_set<std::wstring> seen;
  std::vector<std::wstring> kept;
  kept.reserve(list.size());
  for (auto& s : list)
    if (seen.insert(s).second) kept.push_back(std::move(s));
  list.swap(kept);
  return true;
}
