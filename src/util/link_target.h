// The program a shortcut (.lnk) file opens, read from the file's own bytes: no shell object is
// made, so that a worker can read thousands of them quickly.
#pragma once

#include <string>

// The target's path as the shortcut stores it (its expandable form, else the local path, else
// the relative path); empty when the file is no shortcut or names no file this way.
[[nodiscard]] std::wstring LinkTargetPath(const std::wstring& lnkFile);
// The same from the file's bytes.
[[nodiscard]] std::wstring LinkTargetPathOf(const std::string& bytes);
