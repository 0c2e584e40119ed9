// Shortcut (.lnk) files made and read through the shell's link interface.
#pragma once

#include <optional>
#include <string>

// Saves a shortcut at lnk to target with optional arguments; COM must be initialised.
bool CreateShortcut(const std::wstring& lnk, const std::wstring& target, const std::wstring& arguments = L"");

// What a shortcut starts: its target and how it starts it.
struct ShortcutTarget {
  std::wstring path;
  std::wstring arguments;
  std::wstring directory;
  int show = 1;  // SW_SHOWNORMAL
};

// The shortcut's target as the link resolves it without asking the user or searching the
// disk; nothing when the file cannot be read as a shortcut or names no file-system target.
// COM must be initialised.
[[nodiscard]] std::optional<ShortcutTarget> ReadShortcut(const std::wstring& lnk);
// True for a path whose extension is .lnk (in any case).
[[nodiscard]] bool IsShortcutPath(const std::wstring& path);
