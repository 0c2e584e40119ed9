#include "catalogue/catalogue.h"

#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <unordered_set>

#include "util/progress.h"
#include "util/path_parts.h"
#include "util/folder_listing.h"
#include "util/system.h"

namespace {

void Append(std::vector<std::wstring>& to, std::vector<std::wstring>&& from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

constexpr size_t kMinimumSteps = 10;

}  // namespace

CatalogueRoots ResolveCatalogueRoots() {
  CatalogueRoots r;
  r.quickLaunch = WithTrailingSeparator(GetSpecialFolder(CSIDL_APPDATA)) + L"Microsoft\\Internet Explorer\\Quick Launch\\";
  r.userDesktop = WithTrailingSeparator(GetSpecialFolder(CSIDL_DESKTOPDIRECTORY));
  r.commonDesktop = WithTrailingSeparator(GetSpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY));
  r.userPrograms = WithTrailingSeparator(GetSpecialFolder(CSIDL_PROGRAMS));
  r.commonPrograms = WithTrailingSeparator(GetSpecialFolder(CSIDL_COMMON_PROGRAMS));
  return r;
}

const std::vector<std::wstring>& ProgramMasks() {
  // Never destroyed: the disk watch's thread, left in a listing hung on a dead share after the
  // close, may still read it while the process exits.
  static const std::vector<std::wstring>& masks = *new std::vector<std::wstring>{L"*.lnk", L"*.exe"};
  return masks;
}

std::vector<std::wstring> KeepFolders(const std::vector<std::wstring>& list) {
  std::vector<std::wstring> folders;
  for (const auto& s : list)
    if (EndsWithSeparator(s)) folders.push_back(s);
  return folders;
}

std::vector<std::wstring> ListSubFolders(const std::wstring& folder) { return KeepFolders(ListFolderOf(folder)); }

std::vector<std::wstring> ListFiles(const std::wstring& folder, const std::vector<std::wstring>& masks) {
  std::vector<std::wstring> listing = ListFolderOf(folder);
  std::sort(listing.begin(), listing.end());
  std::vector<std::wstring> files;
  for (const auto& mask : masks) Append(files, FilterByPattern(listing, mask));
  return files;
}

namespace {

// The walk of ListTree; progress (may be null) is stepped per folder, and stop (may be null)
// ends the walk early.
std::vector<std::wstring> WalkTree(const std::wstring& folder, MessageBase* progress, const std::atomic<bool>* stop) {
  std::vector<std::wstring> result;
  std::vector<std::wstring> queue;
  // Every folder entered, by where it lies on disk: a junction or symbolic link is entered
  // like any folder unless it leads to one entered already, so a link back up the tree ends.
  // Asking where a folder lies costs an open and a query, and without links no folder can be
  // met twice: folders are only identified from the first link on, those entered before it
  // then all at once.
  std::unordered_set<FolderIdentity, FolderIdentityHash> entered;
  std::vector<std::wstring> unidentified;
  bool linksMet = false;
  auto isNew = [&](const std::wstring& path, bool link) {
    if (!link && !linksMet) {
      unidentified.push_back(path);
      return true;
    }
    if (!linksMet) {
      linksMet = true;
      for (const auto& earlier : unidentified)
        if (std::optional<FolderIdentity> id = IdentifyFolder(earlier)) entered.insert(*id);
      unidentified.clear();
    }
    std::optional<FolderIdentity> id = IdentifyFolder(path);
    // A link whose end cannot be told might close a loop; a plain folder cannot.
    if (!id) return !link;
    return entered.insert(*id).second;
  };
  auto take = [&](std::vector<FolderEntry>&& entries) {
    for (auto& e : entries) {
      if (EndsWithSeparator(e.path) && isNew(e.path, e.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        queue.push_back(e.path);
      result.push_back(std::move(e.path));
    }
  };
  if (folder.empty()) return result;
  isNew(WithTrailingSeparator(folder), false);
  take(ListFolderEntries(folder, true));
  if (progress) progress->SetTotal(queue.size());
  for (size_t i = 0; i < queue.size(); ++i) {
    if (stop && stop->load(std::memory_order_relaxed)) break;
    std::wstring sub = queue[i];  // a copy: take() may grow the queue
    take(ListFolderEntries(sub, true));
    if (!progress) continue;
    if (queue.size() >= kMinimumSteps) progress->SetTotal(queue.size());
    progress->Step();
  }
  return result;
}

}  // namespace

std::vector<std::wstring> ListTree(const std::wstring& folder) {
  MessageMFC progress(L"Enumerate files ...", 0);
  return WalkTree(folder, &progress, nullptr);
}

std::vector<std::wstring> ListTreeQuietly(const std::wstring& folder, const std::atomic<bool>* stop) {
  return WalkTree(folder, nullptr, stop);
}


void SortUnique(std::vector<std::wstring>& list) {
  // std::wstring compares wchar_t, an unsigned 16-bit unit on Windows: ordinal order.
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}
