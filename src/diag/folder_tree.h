// Making a folder with its missing parents for the settings, with a failure recorded in the
// trace log (which is why it lives here and not with the file-system helpers).
#pragma once

#include <string>

// Creates the folder and every missing parent; drives and share roots are never made. On the
// first folder that cannot be made, traces "フォルダが作成できません" and that path and
// returns false.
bool CreateFolderTree(const std::wstring& path);
