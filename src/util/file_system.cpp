#include "util/file_system.h"

#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <wchar.h>

#include <cerrno>
#include <unordered_set>

#include "util/progress.h"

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
  // A trailing separator names a folder: a file of that name is not what was asked for.
  if (q.size() < p.size() && !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error_ = ENOTDIR;
    return;
  }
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

// ---- folders ----

namespace {

// Existence by the system's status query; network paths by the access test.
bool StatusExists(const std::wstring& path) {
  if (path.empty()) return false;
  if (IsNetworkPath(path)) return AccessExists(path);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  return ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != FALSE;
}

// The text before the last backslash of a normalised path; empty when there is none.
std::wstring FolderOf(const std::wstring& normalised) {
  size_t pos = normalised.rfind(L'\\');
  return pos == std::wstring::npos ? std::wstring() : normalised.substr(0, pos);
}

// Server and share levels of a UNC path ("\\srv", "\\srv\share") cannot be made with mkdir.
bool IsUncServerOrShare(const std::wstring& prefix) {
  if (prefix.size() < 2 || prefix[0] != L'\\' || prefix[1] != L'\\') return false;
  size_t more = 0;
  for (size_t i = 2; i < prefix.size(); ++i)
    if (prefix[i] == L'\\') ++more;
  return more < 2;
}

}  // namespace

bool MakeFolder(const std::wstring& path) {
  if (IsFolder(path)) return true;
  const std::wstring p = NormalizeSlashes(path);
  if (p.empty()) return false;

  std::wstring prefix;
  size_t start = 0;
  while (true) {
    size_t end = p.find(L'\\', start);
    if (start != 0) prefix += L'\\';
    prefix.append(p, start, end == std::wstring::npos ? std::wstring::npos : end - start);
    // Empty leading components ("\\srv", "\\root") build up prefixes that are not folders.
    bool skip = prefix.empty() || prefix.back() == L'\\' || prefix.back() == L':' ||
                IsUncServerOrShare(prefix) || IsFolder(prefix);
    if (!skip && ::_wmkdir(prefix.c_str()) != 0 && !IsFolder(prefix))  // another process may have won
      return false;
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return IsFolder(p);
}

bool CopyFileTo(const std::wstring& source, const std::wstring& target) {
  if (!FileExists(source)) return false;
  const std::wstring from = NormalizeSlashes(source), to = NormalizeSlashes(target);
  if (to.empty()) return false;
  const std::wstring folder = FolderOf(to);
  // No folder part (current folder) or a drive root: nothing to make.
  if (!folder.empty() && folder.back() != L':' && !IsFolder(folder) && !MakeFolder(folder)) return false;
  return ::CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE;
}

bool IsEmptyFolder(const std::wstring& folder) {
  const std::wstring f = NormalizeSlashes(folder);
  if (f.empty()) return false;
  WIN32_FIND_DATAW data{};
  win::FindHandle find(::FindFirstFileW((f + L"\\*.*").c_str(), &data));
  if (!find) {
    // An empty drive root has no "." or ".." and reports no files; a missing folder is not empty.
    return ::GetLastError() == ERROR_FILE_NOT_FOUND && IsFolder(folder);
  }
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") return false;
  } while (::FindNextFileW(find.get(), &data));
  return true;
}

bool IsFolderOfEmpty(const std::wstring& path) {
  if (IsFolder(path)) return IsEmptyFolder(path);
  return IsEmptyFolder(FolderOf(NormalizeSlashes(path)));
}

// ---- opening with retries ----

namespace {

OpenRetry& InstalledOpenRetry() {
  static OpenRetry retry;
  return retry;
}

// Read: deny-write sharing. Write: create (truncate), read-write, exclusive.
HANDLE OpenForRead(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}
HANDLE OpenForWrite(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// Retries only while another handle holds the file; any other failure will not go away by waiting.
bool OpenWhileShared(HANDLE (*open)(const std::wstring&), const std::wstring& path, win::FileHandle& file) {
  const OpenRetry retry = InstalledOpenRetry();
  for (int attempt = 0; attempt < retry.attempts; ++attempt) {
    HANDLE h = open(path);
    if (h != INVALID_HANDLE_VALUE) {
      file.reset(h);
      return true;
    }
    if (::GetLastError() != ERROR_SHARING_VIOLATION) return false;
    ::Sleep(retry.pauseMs);
  }
  return false;
}

bool OpenOnce(HANDLE (*open)(const std::wstring&), const std::wstring& path, win::FileHandle& file) {
  HANDLE h = open(path);
  if (h == INVALID_HANDLE_VALUE) return false;
  file.reset(h);
  return true;
}

}  // namespace

OpenRetry SetOpenRetry(OpenRetry retry) {
  const OpenRetry old = InstalledOpenRetry();
  InstalledOpenRetry() = retry;
  return old;
}

FILE* OpenFileRetry(const std::wstring& path, const std::wstring& mode) {
  if (path.empty()) return nullptr;
  // A retry stands on its own: its progress must not add to a loop that happens to be running.
  MessageBase::ResetLiveCount();
  const OpenRetry retry = InstalledOpenRetry();
  MessageMFC progress(L"::Open_File ...", retry.attempts);
  FILE* stream = nullptr;
  for (int attempt = 0; attempt < retry.attempts; ++attempt) {
    _doserrno = 0;
    if (::_wfopen_s(&stream, path.c_str(), mode.c_str()) == 0 && stream) break;
    stream = nullptr;
    // Only another process holding the file goes away by waiting; a missing folder, a
    // refused access or a file where a folder should be would freeze the caller for nothing.
    const unsigned long error = _doserrno;
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) break;
    ::Sleep(retry.pauseMs);
    progress.Step();
  }
  return stream;
}

bool OpenForReadRetry(const std::wstring& path, win::FileHandle& file) {
  if (path.empty()) return false;
  const std::wstring p = NormalizeSlashes(path);
  if (!StatusExists(p)) return OpenOnce(&OpenForRead, p, file);
  return OpenWhileShared(&OpenForRead, p, file);
}

bool OpenForWriteRetry(const std::wstring& path, win::FileHandle& file) {
  if (path.empty()) return false;
  const std::wstring p = NormalizeSlashes(path);
  if (!StatusExists(p) && OpenOnce(&OpenForWrite, p, file)) return true;
  return OpenWhileShared(&OpenForWrite, p, file);
}

// ---- lists ----

bool RemoveDuplicates(std::vector<std::wstring>& list) {
  std::unordered_set<std::wstring> seen;
  std::vector<std::wstring> kept;
  kept.reserve(list.size());
  for (auto& s : list)
    if (seen.insert(s).second) kept.push_back(std::move(s));
  list.swap(kept);
  return true;
}
