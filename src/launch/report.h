// Telling the user that the running copy could not be brought to the front.
#pragma once

#include <string>

void ReportSwitchFailure(const std::wstring& message);
