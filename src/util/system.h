// Where the shell keeps its folders, the current folder and a window's resolution.
#pragma once

#include <windows.h>

#include <string>

// The path of a shell folder (CSIDL), current rather than default; empty when the shell
// cannot supply it.
[[nodiscard]] std::wstring GetSpecialFolder(int csidl);
// Tests point the common documents folder (the root of the settings) at a folder of their
// own; an empty text gives the shell's answer back. Returns the override it replaces.
std::wstring SetCommonDocumentsOverride(std::wstring folder);

// The key that stands for HKEY_CURRENT_USER wherever the program reads or writes its own
// registry values. Tests put a private key of theirs in its place (null: the real one) and
// keep ownership of it. Returns the key it replaces.
[[nodiscard]] HKEY CurrentUserRoot();
HKEY SetCurrentUserRoot(HKEY root);
[[nodiscard]] std::wstring GetCurrentDir();
// Horizontal dots per inch of the window, or of the desktop when wnd is null or gone.
[[nodiscard]] int GetWindowDpi(HWND wnd);
// A system metric (SM_...) as it is on a display of dpi; the system's own answer where the
// system cannot tell metrics per display.
[[nodiscard]] int GetSystemMetricAtDpi(int index, int dpi);
