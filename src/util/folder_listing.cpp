/*
 * Lists folders through the Windows find API and matches file names against patterns whose only
 * wildcard is "*". ListFolder and ListFolderOf reduce ListFolderEntries' results to paths.
 * MatchWildcard and FilterByPattern lower and split a pattern once into a Wildcard, then test the
 * name NameOf cuts from each path. IdentifyFolder reads a folder's volume serial number and file
 * index through a handle.
 */
#include "util/folder_listing.h"

#include "util/progress.h"
#include "util/file_system.h"
#include "util/strings.h"
#include "win/handles.h"

namespace {

// Only A to Z are lowered, so accented letters must match exactly.
inline wchar_t LowerAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c; }


// The file name: after the last backslash, else after the last slash, else the whole path.
std::wstring_view NameOf(const std::wstring& path) {
  size_t pos = path.rfind(L'\\');
  if (pos == std::wstring::npos) pos = path.rfind(L'/');
  return pos == std::wstring::npos ? std::wstring_view(path) : std::wstring_view(path).substr(pos + 1);
}

std::wstring LowerCopy(std::wstring_view s) {
  std::wstring out(s);
  for (auto& c : out) c = LowerAscii(c);
  return out;
}

// A pattern split once into its pieces, so a long listing is matched in one pass.
class Wildcard {
 public:
  // Example: "a*b*c" gives pieces a, b and c, anchored at both ends, and "*.txt" gives the one
  // piece ".txt", anchored at the end only. Repeated stars add no empty pieces.
  explicit Wildcard(const std::wstring& pattern) {
    std::wstring p = LowerCopy(pattern);
    any_ = p.empty() || p == L"*";
    needs_dot_ = p == L"*.*";
    if (any_ || needs_dot_) return;
    anchored_start_ = p.front() != L'*';
    anchored_end_ = p.back() != L'*';
    size_t start = 0;
    while (start <= p.size()) {
      size_t star = p.find(L'*', start);
      if (star == std::wstring::npos) star = p.size();
      if (star > start) pieces_.push_back(p.substr(start, star - start));
      start = star + 1;
    }
  }

  bool Matches(std::wstring_view rawName) const {
    if (any_) return true;
    std::wstring name = LowerCopy(rawName);
    if (needs_dot_) return name.find(L'.') != std::wstring::npos;
    // Only a pattern of stars alone, such as "**", leaves no pieces, and it matches any name.
    if (pieces_.empty()) return true;
    size_t from = 0;
    // Each piece is searched for from the end of the one before, taking its first occurrence: for
    // "a*b*c" and "abxc" the pieces are found at 0, 1 and 3.
    for (size_t i = 0; i < pieces_.size(); ++i) {
      size_t at = name.find(pieces_[i], from);
      if (at == std::wstring::npos) return false;
      if (i == 0 && anchored_start_ && at != 0) return false;
      from = at + pieces_[i].size();
    }
    // The search above may stop at an earlier occurrence of the last piece, so the end of the name
    // is compared separately.
    if (anchored_end_) {
      const std::wstring& last = pieces_.back();
      if (name.size() < last.size() || name.compare(name.size() - last.size(), last.size(), last) != 0) return false;
    }
    return true;
  }

 private:
  bool any_ = false, needs_dot_ = false, anchored_start_ = false, anchored_end_ = false;
  std::vector<std::wstring> pieces_;
};

}  // namespace

std::vector<FolderEntry> ListFolderEntries(const std::wstring& folder, bool skipDots) {
  std::vector<FolderEntry> entries;
  std::wstring base = NormalizeSlashes(folder);
  if (folder.empty()) return entries;
  // NormalizeSlashes drops one trailing separator, so "C:/Data/" is searched as "C:\Data\*.*". A
  // search that cannot start gives an empty vector.
  std::wstring query = base + L"\\*.*";
  WIN32_FIND_DATAW fd;
  win::FindHandle find(::FindFirstFileExW(query.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                                          FIND_FIRST_EX_LARGE_FETCH));
  if (!find) return entries;
  do {
    const wchar_t* name = fd.cFileName;
    // Only "." and ".." themselves count as dots, so a name like "..x" is kept.
    bool dots = name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
    if (dots && skipDots) continue;
    std::wstring path;
    path.reserve(base.size() + 2 + wcslen(name));
    path.append(base).append(1, L'\\').append(name);
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) path.push_back(L'\\');
    entries.push_back({std::move(path), fd.dwFileAttributes});
  } while (::FindNextFileW(find.get(), &fd));
  return entries;
}

std::optional<FolderIdentity> IdentifyFolder(const std::wstring& folder) {
  if (folder.empty()) return std::nullopt;
  // Backup semantics open a folder; without FILE_FLAG_OPEN_REPARSE_POINT a link is followed
  // to the folder it leads to.
  win::FileHandle handle(::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  // Failing either to open or to query gives nullopt. The index's two halves are joined into one
  // 64-bit number, high half first.
  if (!handle.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle.get(), &info)) return std::nullopt;
  return FolderIdentity{info.dwVolumeSerialNumber,
                        (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::vector<std::wstring> ListFolder(const std::wstring& folder, bool skipDots) {
  std::vector<std::wstring> paths;
  auto entries = ListFolderEntries(folder, skipDots);
  paths.reserve(entries.size());
  for (auto& e : entries) paths.push_back(std::move(e.path));
  return paths;
}

std::vector<std::wstring> ListFolderOf(const std::wstring& path) {
  // A path with no backslash after normalisation lists ".", and "C:\a\f.txt" lists "C:\a".
  if (path.empty() || !FileExists(path)) return {};
  if (IsFolder(path)) return ListFolder(path, true);
  std::wstring p = NormalizeSlashes(path);
  size_t pos = p.rfind(L'\\');
  return ListFolder(pos == std::wstring::npos ? std::wstring(L".") : p.substr(0, pos), true);
}

bool MatchWildcard(const std::wstring& path, const std::wstring& pattern) {
  // The pattern is split anew on each call, whereas FilterByPattern splits it once for a whole
  // list.
  return Wildcard(pattern).Matches(NameOf(path));
}

std::vector<std::wstring> FilterByPattern(const std::vector<std::wstring>& paths, const std::wstring& pattern) {
  std::vector<std::wstring> kept;
  Wildcard wildcard(pattern);
  MessageMFC progress(L"Extract files ...", paths.size());
  for (const auto& p : paths) {
    progress.Step();
    // Empty paths and paths ending in a separator, which is how ListFolder gives sub-folders, are
    // never kept.
    if (p.empty() || IsSeparator(p.back())) continue;
    if (wildcard.Matches(NameOf(p))) kept.push_back(p);
  }
  return kept;
}
