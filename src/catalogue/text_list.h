// The text records of the built lists, in the day's work folder.
#pragma once

#include <string>
#include <vector>

#include "util/text_file.h"

// Writes the list as a UTF-16 text file named after the present time in the day's folder.
bool WriteTextList(const std::wstring& folder, const std::vector<std::wstring>& list);
// The record of a built list in the day's folder of the work folder.
bool WriteCatalogueRecord(const std::vector<std::wstring>& list);
