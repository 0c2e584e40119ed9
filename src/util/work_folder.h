// The program's working folders below the temporary folder, in "Fennic.tmp".
#pragma once

#include <string>

// temporary folder\Fennic.tmp\name (no trailing backslash), created when possible.
[[nodiscard]] std::wstring GetNamedWorkFolder(const std::wstring& name);
// temporary folder\Fennic.tmp\<program title>\, not created.
[[nodiscard]] std::wstring GetWorkFolderPath();
// The program's work folder, created; a folder below the common documents when that fails.
[[nodiscard]] std::wstring GetWorkFolder();

// The work folder's folder for today (YYYYMMDD), created, with a trailing backslash.
[[nodiscard]] std::wstring GetDailyFolder();

// a + "\" + b, the backslash only where a does not already end with one.
[[nodiscard]] std::wstring JoinFolder(const std::wstring& a, const std::wstring& b);
