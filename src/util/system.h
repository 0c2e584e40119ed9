// Where the shell keeps its folders, the current folder and a window's resolution.
#pragma once

#include <windows.h>

#include <string>

// The path of a shell folder (CSIDL), current rather than default; empty when the shell
// cannot supply it.
[[nodiscard]] std::wstring GetSpecialFolder(int csidl);
[[nodiscard]] std::wstring GetCurrentDir();
// Horizontal dots per inch of the window, or of the desktop when wnd is null or gone.
[[nodiscard]] int GetWindowDpi(HWND wnd);
