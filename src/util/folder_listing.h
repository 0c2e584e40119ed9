// Listing folders and matching file names against "*" patterns.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct FolderEntry {
  std::wstring path;  // full path; a sub-folder's ends with a backslash
  DWORD attributes;
};

// All entries of a folder as full paths (folder + "\" + name), sub-folders ending in a
// backslash; "." and ".." left out when asked. A folder that cannot be listed gives nothing.
[[nodiscard]] std::vector<FolderEntry> ListFolderEntries(const std::wstring& folder, bool skipDots);
[[nodiscard]] std::vector<std::wstring> ListFolder(const std::wstring& folder, bool skipDots);
// ListFolder (without dots) of the path when it is a folder, else of its folder part;
// nothing for a missing or empty path.
[[nodiscard]] std::vector<std::wstring> ListFolderOf(const std::wstring& path);

// Where a folder lies on disk, the same for every path that leads there through junctions
// or symbolic links: the volume's serial number and the folder's file index.
struct FolderIdentity {
  DWORD volume = 0;
  uint64_t index = 0;
  friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};
struct FolderIdentityHash {
  size_t operator()(const FolderIdentity& id) const noexcept {
    return std::hash<uint64_t>()(id.index * 1000003u ^ id.volume);
  }
};
// The identity of an existing folder; nothing when it cannot be opened.
[[nodiscard]] std::optional<FolderIdentity> IdentifyFolder(const std::wstring& folder);

// Matches the file name of path against pattern; only "*" is a wildcard and only the
// letters A to Z are compared without regard to case.
[[nodiscard]] bool MatchWildcard(const std::wstring& path, const std::wstring& pattern);
// The paths, in order, that are files (no trailing separator) whose name matches pattern.
[[nodiscard]] std::vector<std::wstring> FilterByPattern(const std::vector<std::wstring>& paths,
                                                        const std::wstring& pattern);
