// Diagnostics for the user and for later reading: the logged message box.
#pragma once

#include <string>

// Shows text in a message box (OK only) owned by the main window when there is one and
// returns the box's result, 1 when no box was shown; the text is always also recorded.
int MessageBoxLog(const std::wstring& text);
