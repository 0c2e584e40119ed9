/*
 * Builds the launcher's model from the roots and answers queries on it. Build walks each reachable
 * root once and sorts the programs it finds, so that each folder's programs form one run of that
 * list. WithTargets copies a built model and gives shortcuts a second name key from the file their
 * link points to, reusing and pruning a caller's table of titles. FindElsewhere searches the other
 * folders' programs by what was typed and picks one by use, then by list order. When stopped,
 * Build and WithTargets return a default-made model, never a partial one.
 */
#include "catalogue/launcher_model.h"

#include <algorithm>
#include <cwctype>
#include <tuple>

#include "util/file_system.h"
#include "util/folder_listing.h"
#include "util/path_parts.h"
#include "util/strings.h"
#include "util/link_target.h"
#include "util/typed_match.h"
#include "util/use_record.h"

namespace {

bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

// Whether path (a file, or a folder ending in a separator) lies directly in folder.
bool DirectlyIn(const std::wstring& path, const std::wstring& folder) {
  if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  // For folder "C:\A\", "C:\A\B\" is directly in it (its only separator past the prefix is its
  // last character), but "C:\A\B\x.lnk" is not.
  const size_t end = EndsWithSeparator(path) ? path.size() - 1 : path.size();
  return path.find_first_of(L"\\/", folder.size()) >= end;
}

bool IsProgram(const std::wstring& path) {
  for (const auto& mask : ProgramMasks())
    if (MatchWildcard(path, mask)) return true;
  return false;
}

// The programs (indexes into the sorted list) at any depth below folder: one run of the list.
std::vector<size_t> Below(const std::vector<std::wstring>& programs, const std::wstring& folder) {
  std::vector<size_t> found;
  if (folder.empty()) return found;
  // Relies on programs being sorted: every path with the folder as prefix follows lower_bound's
  // position contiguously. An empty folder would be a prefix of every path, so it finds nothing.
  auto it = std::lower_bound(programs.begin(), programs.end(), folder);
  for (; it != programs.end() && it->compare(0, folder.size(), folder) == 0; ++it)
    found.push_back(static_cast<size_t>(it - programs.begin()));
  return found;
}

std::vector<size_t> DirectlyBelow(const std::vector<std::wstring>& programs, const std::wstring& folder) {
  std::vector<size_t> found = Below(programs, folder);
  std::erase_if(found, [&](size_t i) { return !DirectlyIn(programs[i], folder); });
  return found;
}

std::vector<std::wstring> PathsOf(const std::vector<std::wstring>& programs, const std::vector<size_t>& members) {
  std::vector<std::wstring> paths;
  paths.reserve(members.size());
  for (size_t i : members) paths.push_back(programs[i]);
  return paths;
}

bool IsShortcut(const std::wstring& path) {
  // A path shorter than four characters cannot end in ".lnk".
  if (path.size() < 4) return false;
  std::wstring ext = path.substr(path.size() - 4);
  for (auto& c : ext) c = static_cast<wchar_t>(std::towlower(c));
  return ext == L".lnk";
}

bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towlower(x) == std::towlower(y);
         });
}

}  // namespace

std::array<const std::wstring*, 5> RootsInOrder(const CatalogueRoots& roots) {
  return {&roots.quickLaunch, &roots.userDesktop, &roots.commonDesktop, &roots.userPrograms, &roots.commonPrograms};
}

LauncherModel LauncherModel::Build(const CatalogueRoots& roots, const std::atomic<bool>* stop) {
  LauncherModel m;
  m.roots_ = roots;
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  m.walkBegan_ = FileTimeValue(now);
  std::vector<std::wstring> programs;
  // Every root enters the left list, even one left unwalked below.
  for (const std::wstring* root : RootsInOrder(roots)) m.folders_.push_back(*root);
  for (const std::wstring* root : RootsInOrder(roots)) {
    // A root on a drive or share that cannot be reached is not walked: a dead share would
    // hold the walk for the system's whole time-out.
    if (root->empty() || std::find(m.walkedRoots_.begin(), m.walkedRoots_.end(), *root) != m.walkedRoots_.end() ||
        !IsRootReachable(RootFolder(*root)))
      continue;
    m.walkedRoots_.push_back(*root);
    m.walked_.push_back(*root);
    for (auto& entry : ListTreeQuietly(*root, stop)) {
      if (EndsWithSeparator(entry)) {
        // Only the first level below a root is offered on the left; deeper folders are
        // reached through the program list of their ancestor.
        if (DirectlyIn(entry, *root)) m.folders_.push_back(entry);
        m.walked_.push_back(std::move(entry));
      } else if (IsProgram(entry)) {
        programs.push_back(std::move(entry));
      }
    }
    // Checked after each root, since ListTreeQuietly returns what it found so far when stopped.
    if (Stopped(stop)) return LauncherModel();  // nothing half-walked
  }
  SortUnique(m.folders_);
  SortUnique(m.walked_);
  // A folder's programs are then one run of the sorted list: every path that starts with it.
  SortUnique(programs);

  m.members_.reserve(m.folders_.size());
  m.lists_.reserve(m.folders_.size());
  for (size_t k = 0; k < m.folders_.size(); ++k) {
    // The first folder of the list shows only its own programs, every other its whole tree.
    m.members_.push_back(k == 0 ? DirectlyBelow(programs, m.folders_[k]) : Below(programs, m.folders_[k]));
    m.lists_.push_back(PathsOf(programs, m.members_.back()));
  }
  // With no folder selected, the list shows the programs lying directly in either Programs root,
  // merged and sorted.
  m.unselected_ = PathsOf(programs, DirectlyBelow(programs, roots.userPrograms));
  for (auto& p : PathsOf(programs, DirectlyBelow(programs, roots.commonPrograms))) m.unselected_.push_back(std::move(p));
  SortUnique(m.unselected_);
  // Returned by ProgramsOf for a folder index past the end of the list.
  m.pastEnd_ = PathsOf(programs, Below(programs, roots.commonPrograms));

  m.all_.reserve(programs.size());
  for (auto& path : programs) {
    Program p;
    p.name = FileTitle(path);
    // The deepest folder of the left list whose program list shows it.
    for (size_t sep = path.find_last_of(L"\\/"); sep != std::wstring::npos && p.folder < 0;
         sep = sep == 0 ? std::wstring::npos : path.find_last_of(L"\\/", sep - 1)) {
      const int k = m.FolderIndex(path.substr(0, sep + 1));
      // Index 0 shows only its direct programs (see members_), so it claims a program only when
      // the program lies directly in it. A program that no folder claims keeps its default index,
      // and FindElsewhere skips it.
      if (k > 0 || (k == 0 && DirectlyIn(path, m.folders_[0]))) p.folder = k;
    }
    p.key = NameKey(p.name);
    p.path = std::move(path);
    m.all_.push_back(std::move(p));
  }
  m.complete_ = true;
  return m;
}

int LauncherModel::FolderIndex(const std::wstring& path) const {
  // folders_ was sorted by SortUnique, so a binary search finds an exact match.
  auto it = std::lower_bound(folders_.begin(), folders_.end(), path);
  return it != folders_.end() && *it == path ? static_cast<int>(it - folders_.begin()) : -1;
}

const std::vector<std::wstring>& LauncherModel::ProgramsOf(int folder) const {
  if (folder < 0) return unselected_;
  if (static_cast<size_t>(folder) >= lists_.size()) return pastEnd_;
  return lists_[static_cast<size_t>(folder)];
}

LauncherModel LauncherModel::WithTargets(const LauncherModel& model, LinkTargetTitles* known,
                                         const std::atomic<bool>* stop) {
  LauncherModel m = model;
  m.hasTargets_ = false;
  LinkTargetTitles kept;
  for (size_t i = 0; i < m.all_.size(); ++i) {
    Program& p = m.all_[i];
    if (!IsShortcut(p.path)) continue;
    // The stop flag is read only at indexes that are multiples of 64 and hold a shortcut.
    if ((i & 63) == 0 && Stopped(stop)) return LauncherModel();
    std::wstring title;
    // When known is null, the iterator is default-made and never compared or dereferenced.
    auto it = known ? known->find(p.path) : LinkTargetTitles::iterator();
    if (known && it != known->end())
      title = it->second;
    else if (const std::wstring target = LinkTargetPath(p.path); !target.empty())
      title = FileTitle(target);
    // An empty title is kept too, so an unresolvable link is not read again next time. Because
    // kept holds only this model's shortcuts, the swap below drops titles of shortcuts that are
    // gone.
    if (known) kept.emplace(p.path, title);
    // A target title equal to the name, ignoring case, would add nothing to the key.
    if (title.empty() || SameIgnoringCase(title, p.name)) continue;
    p.key = NameKey(p.name, title);
    m.hasTargets_ = true;
  }
  if (known) known->swap(kept);
  return m;
}

std::optional<LauncherModel::Hit> LauncherModel::FindElsewhere(int selected, std::wstring_view typed,
                                                               const UseRecord* uses) const {
  const int count = static_cast<int>(folders_.size());
  if (count == 0 || typed.empty()) return std::nullopt;
  const TypedPrefix prefix(typed);
  MatchTier best = MatchTier::kNone;
  std::vector<size_t> found;
  for (size_t i = 0; i < all_.size(); ++i) {
    const int folder = all_[i].folder;
    if (folder < 0 || folder == selected) continue;
    const MatchTier tier = prefix.Tier(all_[i].key);
    // Only matches of the best tier seen so far are kept; a better tier clears those found before.
    if (tier == MatchTier::kNone || tier < best) continue;
    if (tier > best) {
      best = tier;
      found.clear();
    }
    found.push_back(i);
  }
  if (found.empty()) return std::nullopt;
  // The most used first, then the folders in list order from the one after the selected.
  const int start = selected < 0 || selected >= count ? 0 : selected + 1;
  const bool ranked = uses && !uses->Empty();
  auto rank = [&](size_t i) {
    // The score is negated so that more use sorts first. The second element is the distance after
    // start, wrapping: with count 5 and start 3, folders 3, 4, 0, 1 rank 0, 1, 2, 3. The index
    // breaks any tie.
    return std::make_tuple(ranked ? -uses->Score(all_[i].path) : 0.0, (all_[i].folder - start + count) % count, i);
  };
  size_t pick = found.front();
  auto pickRank = rank(pick);
  for (size_t n = 1; n < found.size(); ++n)
    if (auto r = rank(found[n]); r < pickRank) {
      pick = found[n];
      pickRank = r;
    }
  return Hit{all_[pick].folder, all_[pick].path};
}
