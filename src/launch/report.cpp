/*
 * Hands the switch-failure message straight to MessageBoxLog, starting no program.
 */
#include "launch/report.h"

#include "diag/trace.h"

void ReportSwitchFailure(const std::wstring& message) { MessageBoxLog(message); }
