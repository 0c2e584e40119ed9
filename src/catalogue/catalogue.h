// The launcher's content: the folders of the left list and the shortcuts and programs of
// the right list, found on disk.
#pragma once

#include <atomic>
#include <string>
#include <vector>

// The five folders the catalogue starts from, each with a trailing backslash (or empty
// when the shell could not supply it).
struct CatalogueRoots {
  std::wstring quickLaunch;
  std::wstring userDesktop;
  std::wstring commonDesktop;
  std::wstring userPrograms;
  std::wstring commonPrograms;
};

// The roots as the shell names them for the current user.
[[nodiscard]] CatalogueRoots ResolveCatalogueRoots();

// The masks of the program list, in order.
[[nodiscard]] const std::vector<std::wstring>& ProgramMasks();

// The elements that end in a separator (folders), in order.
[[nodiscard]] std::vector<std::wstring> KeepFolders(const std::vector<std::wstring>& list);
// The immediate sub-folders of a folder, each ending in a backslash.
[[nodiscard]] std::vector<std::wstring> ListSubFolders(const std::wstring& folder);
// The folder's own files matching each mask, mask after mask.
[[nodiscard]] std::vector<std::wstring> ListFiles(const std::wstring& folder, const std::vector<std::wstring>& masks);
// Every entry at any depth below the folder, breadth first. Folders reached through a
// junction or symbolic link are entered too, but no folder twice, so a link back up the
// tree cannot make the walk endless.
[[nodiscard]] std::vector<std::wstring> ListTree(const std::wstring& folder);
// The same walk without the progress display (for a worker thread, which touches no window);
// it ends early, with what it found so far, once stop (may be null) is set.
[[nodiscard]] std::vector<std::wstring> ListTreeQuietly(const std::wstring& folder, const std::atomic<bool>* stop);

// Ascending ordinal order of UTF-16 code units (so "Z" before "a", a prefix first), with
// repeated elements removed.
void SortUnique(std::vector<std::wstring>& list);
