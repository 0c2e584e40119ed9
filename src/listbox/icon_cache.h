// Where the recorded pictures of files live: a disk cache below the temporary folder
// ("Cache.tmp\CachMF"), and the day's work folder for paths that do not exist.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>

// The metafile that holds (or will hold) the picture of path; never empty.
[[nodiscard]] std::wstring GetMetafilePath(const std::wstring& path);
[[nodiscard]] std::wstring GetCachePath(const std::wstring& path);
// temporary folder + root + levels (empty ones left out), created, with a trailing
// backslash; temporary folder + root without one when it cannot be created.
[[nodiscard]] std::wstring GetCacheFolder(const std::wstring& root, std::initializer_list<std::wstring> levels);
// The long form of the system's temporary folder, with its trailing backslash.
[[nodiscard]] std::wstring GetCacheBase();
