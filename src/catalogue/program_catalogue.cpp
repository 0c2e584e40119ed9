/*
 * Gathers the program files under the given roots into one sorted, duplicate-free path list with a
 * parallel list of file titles, then answers folder ranges and typed-prefix searches from it.
 * Build splits each root's listing into folders (entries ending in a separator) and files matching
 * the program masks. Sorting makes every folder's programs one contiguous run, which ProgramsOf
 * finds by binary search and FindElsewhere walks folder by folder.
 */
#include "catalogue/program_catalogue.h"

#include <algorithm>

#include "util/folder_listing.h"
#include "util/path_parts.h"
#include "util/strings.h"
#include "util/typed_match.h"

ProgramCatalogue ProgramCatalogue::Build(const std::vector<std::wstring>& roots, const std::atomic<bool>* stop) {
  ProgramCatalogue catalogue;
  const std::vector<std::wstring>& masks = ProgramMasks();
  for (const auto& root : roots) {
    if (root.empty()) continue;
    catalogue.folders_.push_back(WithTrailingSeparator(root));
    for (auto& entry : ListTreeQuietly(root, stop)) {
      if (EndsWithSeparator(entry)) {
        catalogue.folders_.push_back(std::move(entry));
        continue;
      }
      for (const auto& mask : masks) {
        if (MatchWildcard(entry, mask)) {
          catalogue.programs_.push_back(std::move(entry));
          break;
        }
      }
    }
  }
  // A stopped walk gives back an empty, incomplete catalogue rather than lists that miss part of a
  // tree.
  if (stop && stop->load()) return ProgramCatalogue();  // nothing half-walked
  // A folder's programs are then one run of the list: every path that starts with it.
  SortUnique(catalogue.programs_);
  catalogue.names_.reserve(catalogue.programs_.size());
  // Filled after sorting, so names_[i] is always the title of programs_[i].
  for (const auto& p : catalogue.programs_) catalogue.names_.push_back(FileTitle(p));
  catalogue.complete_ = true;
  return catalogue;
}

ProgramCatalogue::Range ProgramCatalogue::ProgramsOf(const std::wstring& folder) const {
  Range r;
  // Without the trailing separator a prefix would also take siblings: "C:\A" would match
  // "C:\AB\x.exe".
  if (folder.empty() || !EndsWithSeparator(folder)) return r;
  auto first = std::lower_bound(programs_.begin(), programs_.end(), folder);
  auto last = first;
  while (last != programs_.end() && last->compare(0, folder.size(), folder) == 0) ++last;
  r.first = static_cast<size_t>(first - programs_.begin());
  r.last = static_cast<size_t>(last - programs_.begin());
  return r;
}

std::optional<ProgramCatalogue::Hit> ProgramCatalogue::FindElsewhere(const std::vector<std::wstring>& folders,
                                                                     int selected, std::wstring_view typed) const {
  const int count = static_cast<int>(folders.size());
  if (count == 0 || typed.empty()) return std::nullopt;
  const TypedPrefix prefix(typed);
  // With three folders and selected 2, the order is 0, 1 and then 2, which is skipped; a negative
  // or out-of-range selection starts at 0 and skips none.
  const int start = selected < 0 || selected >= count ? 0 : selected + 1;
  for (int n = 0; n < count; ++n) {
    const int k = (start + n) % count;
    if (k == selected) continue;
    const std::wstring& folder = folders[static_cast<size_t>(k)];
    // Only the first folder of the list is limited to its own level; every other folder matches
    // programs at any depth.
    const bool oneLevel = k == 0;
    const Range r = ProgramsOf(folder);
    // The range takes every depth below the folder, so a deeper folder's programs are met again
    // under each folder above it in the list.
    for (size_t i = r.first; i < r.last; ++i) {
      // The first folder of the list shows only its own files.
      if (oneLevel && programs_[i].find_first_of(L"\\/", folder.size()) != std::wstring::npos) continue;
      if (prefix.Matches(names_[i])) return Hit{k, programs_[i]};
    }
  }
  return std::nullopt;
}
