// Every program under the launcher's roots, found in one walk of each root, so that a
// program can be found by typing whichever folder it lives in.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"

class ProgramCatalogue {
 public:
  ProgramCatalogue() = default;
  // Walks each non-empty root's tree once, keeping the files that match the program masks.
  // Touches no window; once stop (may be null) is set it ends early and is not Complete().
  static ProgramCatalogue Build(const std::vector<std::wstring>& roots, const std::atomic<bool>* stop = nullptr);

  // The programs at any depth below a folder (ending in a backslash), in the program list's
  // order: the index range into Programs().
  struct Range {
    size_t first = 0, last = 0;
  };
  [[nodiscard]] Range ProgramsOf(const std::wstring& folder) const;
  [[nodiscard]] const std::vector<std::wstring>& Programs() const { return programs_; }
  // The name each program shows in the list (its file title).
  [[nodiscard]] const std::vector<std::wstring>& Names() const { return names_; }
  [[nodiscard]] bool Complete() const { return complete_; }
  // Every folder walked, the roots included, each ending in a backslash.
  [[nodiscard]] const std::vector<std::wstring>& Folders() const { return folders_; }

  struct Hit {
    int folder = -1;   // index into the folder list
    std::wstring path;  // the program found
  };
  // The first program whose shown name starts with typed (as typing in the list matches
  // names), looking through the folders of the list from the one after `selected`, wrapping,
  // the selected folder itself left out (its own list was looked through already).
  [[nodiscard]] std::optional<Hit> FindElsewhere(const std::vector<std::wstring>& folders, int selected,
                                                 std::wstring_view typed) const;

 private:
  std::vector<std::wstring> programs_;  // sorted by ordinal order, no repeats
  std::vector<std::wstring> names_;
  std::vector<std::wstring> folders_;
  bool complete_ = false;
};
