#include "util/delete_at_exit.h"

#include <windows.h>

#include <io.h>
#include <wchar.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <utility>

#include "util/file_system.h"
#include "util/strings.h"

namespace {

// Slashes turned into backslashes and one trailing separator removed, except from a drive
// root: "C:" alone would name the drive's current folder, not its root.
std::wstring WithoutTrailingSeparator(const std::wstring& path) {
  std::wstring p = NormalizeSlashes(path);
  if (p.size() == 2 && p[1] == L':' && path.size() > 2) p += L'\\';
  return p;
}

// The attributes by the system's status query (network paths must pass the access test first);
// INVALID_FILE_ATTRIBUTES when the path is missing.
DWORD AttributesOf(const std::wstring& path) {
  if (path.empty()) return INVALID_FILE_ATTRIBUTES;
  if (IsNetworkPath(path) && !AccessExists(path)) return INVALID_FILE_ATTRIBUTES;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return INVALID_FILE_ATTRIBUTES;
  return data.dwFileAttributes;
}

bool Exists(const std::wstring& path) {
  if (IsNetworkPath(path)) return AccessExists(path);
  return AttributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectoryAttr(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A path whose copy failed is blanked so that the only good version is not deleted.
template <typename Copy>
void CopyBackAll(std::vector<std::wstring>& paths, std::vector<std::wstring>& targets, Copy copy) {
  const size_t n = std::min(paths.size(), targets.size());
  for (size_t i = 0; i < n; ++i) {
    if (paths[i].empty() || targets[i].empty() || !Exists(paths[i])) continue;
    if (!copy(paths[i], targets[i])) paths[i].clear();
  }
  targets.clear();
}

void RemoveIfEmptyFolder(const std::wstring& folder) {
  if (IsFolder(folder) && IsEmptyFolder(folder)) ::RemoveDirectoryW(folder.c_str());
}

// Every list alive, with its exit work. A list registers while it is constructed, so this
// registry is complete before the first list and outlives the last one.
class ExitLists {
 public:
  static ExitLists& Get() {
    static ExitLists lists;
    return lists;
  }
  void Add(const void* owner, std::function<void()> work) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    entries_.emplace_back(owner, std::move(work));
  }
  void Remove(const void* owner) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::erase_if(entries_, [owner](const auto& entry) { return entry.first == owner; });
  }
  void RunAll() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // By index and on a copy: the work may bring a new list to life (a first trace line).
    for (size_t i = 0; i < entries_.size(); ++i) {
      std::function<void()> work = entries_[i].second;
      work();
    }
  }

 private:
  std::recursive_mutex mutex_;
  std::vector<std::pair<const void*, std::function<void()>>> entries_;
};

}  // namespace

void RunExitLists() { ExitLists::Get().RunAll(); }

// ---- DelFileE ----

DelFileE::DelFileE() {
  ExitLists::Get().Add(this, [this] {
    CopyBack();
    DeleteAll();
  });
}

DelFileE::~DelFileE() {
  ExitLists::Get().Remove(this);
  CopyBack();
  DeleteAll();
}

bool DelFileE::AddPath(const std::wstring& path) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  paths_.push_back(WithoutTrailingSeparator(path));
  return true;
}

bool DelFileE::AddPaths(const std::vector<std::wstring>& paths) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  for (const auto& p : paths) AddPath(p);
  return true;
}

bool DelFileE::AddPathWithCopy(const std::wstring& path, const std::wstring& target) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  AddPath(path);
  if (targets_.size() < paths_.size()) targets_.resize(paths_.size());
  targets_[paths_.size() - 1] = target;
  return true;
}

bool DelFileE::CopyBack() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  CopyBackAll(paths_, targets_, [](const std::wstring& from, const std::wstring& to) {
    return ::CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE;
  });
  return true;
}

bool DelFileE::DeleteAll() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (paths_.size() > 1) RemoveDuplicates(paths_);
  std::vector<std::wstring> folders;  // not empty on the first pass: files listed later may be inside
  for (const auto& p : paths_) {
    if (p.empty()) continue;
    const DWORD attributes = AttributesOf(p);
    if (attributes == INVALID_FILE_ATTRIBUTES) continue;
    if (IsDirectoryAttr(attributes)) {
      if (!IsEmptyFolder(p) || !::RemoveDirectoryW(p.c_str())) folders.push_back(p);
    } else {
      ::DeleteFileW(p.c_str());  // a file in use stays
    }
  }
  paths_.clear();
  // Targets belong to the paths just dropped; kept, they would pair with paths added later.
  targets_.clear();
  // Forward, then backward, so nested folders go whichever order they were listed in.
  for (const auto& f : folders) RemoveIfEmptyFolder(f);
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) RemoveIfEmptyFolder(*it);
  return true;
}

// ---- DelFF_E ----

DelFF_E::DelFF_E() {
  ExitLists::Get().Add(this, [this] {
    CopyBack();
    DeleteAll();
  });
}

DelFF_E::~DelFF_E() {
  ExitLists::Get().Remove(this);
  CopyBack();
  DeleteAll();
}

bool DelFF_E::AddPath(const std::wstring& path) { return AddPath(path.c_str()); }

bool DelFF_E::AddPath(const wchar_t* path) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!path) return false;
  paths_.emplace_back(path);
  return true;
}

bool DelFF_E::AddPaths(const std::vector<std::wstring>& paths) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  paths_.insert(paths_.end(), paths.begin(), paths.end());
  return true;
}

bool DelFF_E::AddPathWithCopy(const std::wstring& path, const std::wstring& target) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  AddPath(path);
  targets_.resize(paths_.size());
  targets_.back() = target;
  return true;
}

bool DelFF_E::CopyBack() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  CopyBackAll(paths_, targets_, [](const std::wstring& from, const std::wstring& to) { return CopyFileTo(from, to); });
  return true;
}

bool DelFF_E::DeleteAll() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // Normalised before sorting, so "C:/t/a" and "C:\t\" order as the same folder's entries.
  for (auto& p : paths_) p = WithoutTrailingSeparator(p);
  std::sort(paths_.begin(), paths_.end());
  paths_.erase(std::unique(paths_.begin(), paths_.end()), paths_.end());
  std::reverse(paths_.begin(), paths_.end());  // a folder's entries sort after it: reversed, before it

  for (const auto& p : paths_) {
    if (p.empty() || !FileExists(p)) continue;
    if (IsDirectoryAttr(AttributesOf(p))) {
      if (IsFolderOfEmpty(p)) ::_wrmdir(p.c_str());
    } else {
      ::_wremove(p.c_str());
    }
  }
  paths_.clear();
  targets_.clear();  // see DelFileE::DeleteAll
  return true;
}

bool DelFF_E::KeepPath(const std::wstring& path) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  const std::wstring keep = WithoutTrailingSeparator(path);
  bool found = false;
  for (size_t i = paths_.size(); i-- > 0;) {
    if (!EqualsNoCase(WithoutTrailingSeparator(paths_[i]), keep)) continue;
    paths_.erase(paths_.begin() + static_cast<std::ptrdiff_t>(i));
    if (i < targets_.size()) targets_.erase(targets_.begin() + static_cast<std::ptrdiff_t>(i));
    found = true;
  }
  return found;
}

bool DelFF_E::Clear() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  paths_.clear();
  targets_.clear();
  return true;
}

std::vector<std::wstring> DelFileE::Paths() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return paths_;
}

std::vector<std::wstring> DelFileE::Targets() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return targets_;
}

std::vector<std::wstring> DelFF_E::Paths() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return paths_;
}

std::vector<std::wstring> DelFF_E::Targets() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return targets_;
}
