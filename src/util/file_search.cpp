/*
 * Finds files by a wildcard pattern: SearchFile gathers a set of folders, then searches each one
 * in turn and keeps full paths in the order found. Search gathers folders only when its depth
 * differs from the last search's depth. SearchFolder sets that depth to -1 and passes -1, so only
 * its one-folder set is searched. FindNear widens a shallow search only when it finds nothing.
 */
#include "util/file_search.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>

#include "util/path_parts.h"
#include "util/file_system.h"
#include "win/handles.h"

namespace {

bool IsDots(const wchar_t* name) { return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0; }

std::wstring PathInFolder(const std::wstring& folder, const std::wstring& name) {
  return WithTrailingSeparator(folder, EmptyPath::kGetsOne) + name;
}

// The absolute form with "." and ".." resolved; the path itself when the system cannot.
std::wstring AbsolutePath(const std::wstring& path) {
  // The first call gives the size including the terminating zero and the second gives the length
  // without it. A second count at or above need means the answer changed between the calls, so the
  // input path is kept.
  const DWORD need = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (need == 0) return path;
  std::wstring out(need, L'\0');
  const DWORD n = ::GetFullPathNameW(path.c_str(), need, out.data(), nullptr);
  if (n == 0 || n >= need) return path;
  out.resize(n);
  return out;
}

// Calls each(name, attributes) for every entry that matches the pattern.
template <typename Each>
void ForEachMatch(const std::wstring& pattern, Each&& each) {
  WIN32_FIND_DATAW data{};
  // When nothing matches, the handle is invalid and each is never called.
  win::FindHandle find(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
  if (!find) return;
  do {
    each(data.cFileName, data.dwFileAttributes);
  } while (::FindNextFileW(find.get(), &data));
}

}  // namespace

// ---- SearchFF ----

bool SearchFF::Clear() {
  results_.clear();
  search_text_.clear();
  folder_.clear();
  pattern_.clear();
  depth_ = 0;
  return true;
}

int SearchFF::GetCount() const { return static_cast<int>(results_.size()); }

int SearchFF::GetResults(std::vector<std::wstring>& target, bool filesOnly, bool keepOrder) const {
  target.clear();
  for (const auto& r : results_)
    if (!filesOnly || !(GetPathAttributes(r) & FILE_ATTRIBUTE_DIRECTORY)) target.push_back(r);
  if (!keepOrder) {
    RemoveDuplicates(target);
    std::stable_sort(target.begin(), target.end(),
                     [](const std::wstring& a, const std::wstring& b) { return std::wcscoll(a.c_str(), b.c_str()) < 0; });
  }
  return static_cast<int>(target.size());
}

std::wstring SearchFF::GetAt(int index) const {
  if (index < 0 || index >= GetCount()) return {};
  return results_[static_cast<size_t>(index)];
}

std::wstring SearchFF::GetFolder() const { return folder_; }

// The depth is ignored here; the derived class's SearchFolder does the work.
bool SearchFF::Search(const std::wstring& text, int /*depth*/) { return SearchFolder(text); }

// ---- SearchFile ----

bool SearchFile::Clear() {
  SearchFF::Clear();
  folders_.clear();
  return true;
}

bool SearchFile::Search(const std::wstring& text, int depth) {
  const std::wstring folder = FolderPart(text);
  // The folder set is not emptied first, so folders gathered by earlier searches stay in it and
  // are searched again.
  if (depth != depth_) {
    // "." and ".." stay in: the folder itself and its parent are searched too.
    ForEachMatch(PathInFolder(folder, L"*.*"), [&](const wchar_t* name, DWORD attributes) {
      if (attributes & FILE_ATTRIBUTE_DIRECTORY) folders_.push_back(AbsolutePath(PathInFolder(folder, name)));
    });
    // With depth 2, AddSubFolders(1, 0) lists one level below every gathered folder, then one more
    // level below those.
    if (depth > 1) AddSubFolders(depth - 1, 0);
  }
  if (folders_.empty()) folders_.push_back(AbsolutePath(folder));

  folder_ = folder;
  pattern_ = NamePart(text);
  search_text_ = text;
  depth_ = depth;
  results_.clear();

  for (const auto& f : folders_) {
    ForEachMatch(PathInFolder(f, pattern_), [&](const wchar_t* name, DWORD) { results_.push_back(AbsolutePath(PathInFolder(f, name))); });
  }
  return !results_.empty();
}

bool SearchFile::SearchFolder(const std::wstring& text) {
  folder_ = FolderPart(text);
  pattern_ = NamePart(text);
  results_.clear();
  folders_.assign(1, AbsolutePath(folder_));
  depth_ = -1;
  return Search(text, -1);
}

bool SearchFile::AddSubFolders(int levels, size_t start) {
  const size_t count = folders_.size();
  for (size_t i = start; i < count; ++i) {
    const std::wstring folder = folders_[i];  // a copy: the set grows while we list
    ForEachMatch(PathInFolder(folder, L"*.*"), [&](const wchar_t* name, DWORD attributes) {
      // Dots are skipped here, unlike in Search's first listing, so the walk does not climb back
      // up.
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !IsDots(name)) folders_.push_back(AbsolutePath(PathInFolder(folder, name)));
    });
  }
  // count marks where this level's additions begin, so the next level lists only those.
  if (levels > 0) AddSubFolders(levels - 1, count);
  return true;
}

// ---- FindNear ----

std::wstring FindNear(const std::wstring& path) {
  std::wstring name = NamePart(path);
  std::wstring folder = FolderPart(path);
  // A bare name is searched from the current folder, as ".\name" and then "..\name".
  if (name == kNoName) {
    name = path;
    folder.clear();
  } else {
    folder += L'\\';
  }
  SearchFile search;
  // Depth 1 searches the folder, its parent and its sub-folders. Only when that finds nothing does
  // depth 2 add what surrounds the parent, on top of the folders already gathered.
  if (!search.Search(folder + L".\\" + name, 1)) search.Search(folder + L"..\\" + name, 2);
  // This is the first result in folder order, not sorted.
  return search.GetCount() > 0 ? search.GetAt(0) : path;
}
