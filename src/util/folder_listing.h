// Listing folders and matching file names against "*" patterns.
#pragma once

#include <windows.h>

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

// Matches the file name of path against pattern; only "*" is a wildcard and only the
// letters A to Z are compared without regard to case.
[[nodiscard]] bool MatchWildcard(const std::wstring& path, const std::wstring& pattern);
// The paths, in order, that are files (no trailing separator) whose name matches pattern.
[[nodiscard]] std::vector<std::wstring> FilterByPattern(const std::vector<std::wstring>& paths,
                                                        const std::wstring& pattern);
