// Shortcut (.lnk) files made through the shell's link interface.
#pragma once

#include <string>

// Saves a shortcut at lnk to target with optional arguments; COM must be initialised.
bool CreateShortcut(const std::wstring& lnk, const std::wstring& target, const std::wstring& arguments = L"");
