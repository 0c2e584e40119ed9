// The launcher's content as one finished value: the folder list of the left list, the program
// list each folder shows on the right, and every program with the name it shows. It is built
// by one walk of the roots' trees (on a worker: the start's scan, then the disk watch after a
// change) and never changes afterwards, so it can be handed between threads and shared.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue/catalogue.h"
#include "util/typed_match.h"

class UseRecord;

// The file titles of the programs shortcuts open, by shortcut path, kept from one model to the
// next so that only shortcuts not met before are read.
using LinkTargetTitles = std::unordered_map<std::wstring, std::wstring>;

// The roots in the order the launcher takes them: Quick Launch, user desktop, common desktop,
// user Programs, common Programs.
[[nodiscard]] std::array<const std::wstring*, 5> RootsInOrder(const CatalogueRoots& roots);

class LauncherModel {
 public:
  // A program of the catalogue with the name its list shows and the folder of the left list
  // that holds it most closely (the deepest one whose program list shows it; -1: none).
  struct Program {
    std::wstring path;
    std::wstring name;
    int folder = -1;
    NameKey key;  // the name prepared for typing, with a shortcut's target title once read
  };
  struct Hit {
    int folder = -1;    // index into Folders()
    std::wstring path;  // the program found
  };

  LauncherModel() = default;
  // Walks each root that is set and reachable once (a folder reached again through a link is
  // not entered again) and derives every list from that one walk. Touches no window. Once stop
  // (may be null) is set it ends early and the model is not Complete().
  [[nodiscard]] static LauncherModel Build(const CatalogueRoots& roots, const std::atomic<bool>* stop = nullptr);
  // The same model with each shortcut also found by the file title of the program it opens,
  // read from the shortcuts (through `known` when given, which is left holding these). Reading
  // thousands of shortcuts takes a while: it is done on the watch's worker, after the first
  // paint. Not Complete() when stopped.
  [[nodiscard]] static LauncherModel WithTargets(const LauncherModel& model, LinkTargetTitles* known,
                                                 const std::atomic<bool>* stop = nullptr);
  // Whether any program is found by a target title.
  [[nodiscard]] bool HasTargets() const { return hasTargets_; }

  [[nodiscard]] const CatalogueRoots& Roots() const { return roots_; }
  // The left list: the five roots (an empty one too) and their first-level sub-folders, in
  // ordinal order without repeats; each folder ends in a backslash.
  [[nodiscard]] const std::vector<std::wstring>& Folders() const { return folders_; }
  // Where path stands in the left list; -1 when it is not there.
  [[nodiscard]] int FolderIndex(const std::wstring& path) const;
  // The right list for a folder of the left list: the first folder shows its own programs
  // only, every other one those at any depth below it; nothing selected (negative) shows the
  // programs directly in both Programs folders, an index past the list the common Programs
  // tree. Ordinal order, no repeats.
  [[nodiscard]] const std::vector<std::wstring>& ProgramsOf(int folder) const;
  // Every program once, in ordinal order of its path.
  [[nodiscard]] const std::vector<Program>& AllPrograms() const { return all_; }
  // Every folder the walk entered or met, the walked roots included: what a watch must watch.
  [[nodiscard]] const std::vector<std::wstring>& WalkedFolders() const { return walked_; }
  // The roots that were set and reachable, in their order: those that were walked.
  [[nodiscard]] const std::vector<std::wstring>& WalkedRoots() const { return walkedRoots_; }
  [[nodiscard]] bool Complete() const { return complete_; }
  // The system time (as a file time) when the walk began: a folder written since may hold
  // what the walk did not see.
  [[nodiscard]] uint64_t WalkBegan() const { return walkBegan_; }

  // The program the typed text finds in the folders other than `selected` (its own list was
  // looked through already): the best tier (name start; word start or target title;
  // initials), then the most used (uses may be null), then list order from the folder after
  // `selected`, wrapping. It is shown in the folder that holds it most closely.
  [[nodiscard]] std::optional<Hit> FindElsewhere(int selected, std::wstring_view typed,
                                                 const UseRecord* uses = nullptr) const;

 private:
  CatalogueRoots roots_;
  std::vector<std::wstring> folders_;
  // Per folder of the left list: its program list, and the same as indexes into all_.
  std::vector<std::vector<std::wstring>> lists_;
  std::vector<std::vector<size_t>> members_;
  std::vector<std::wstring> unselected_;  // nothing selected
  std::vector<std::wstring> pastEnd_;     // an index past the list
  std::vector<Program> all_;
  std::vector<std::wstring> walked_;
  std::vector<std::wstring> walkedRoots_;
  uint64_t walkBegan_ = 0;
  bool complete_ = false;
  bool hasTargets_ = false;
};

using SharedModel = std::shared_ptr<const LauncherModel>;
