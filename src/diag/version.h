// The texts of the About box, taken from the program's version resource.
#pragma once

#include <windows.h>

// Fills the About box's two texts (description and version; legal notice).
bool FillAboutTexts(HWND about);
