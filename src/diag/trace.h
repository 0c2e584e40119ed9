// The hourly trace log and the logged message box. The log is a set of UTF-16 files, one per
// hour, in the work folder "_trace_\WC"; every event is one line. Files ten days old are
// deleted when the program ends, marked at the first write of a run.
#pragma once

#include <string>

class DelFF_E;

// Appends one line with the text; false when nothing was written (no file could be opened,
// or the code runs inside a library module, where the log stays off). The file is shared for
// reading and writing; one that cannot be opened is never waited for.
bool Trace(const std::wstring& text);
// Formats the line (local time, program file name, flattened text) and appends it.
bool TraceLine(const std::wstring& text);
// Appends raw bytes to the current hour's file, starting a new file with FF FE and the
// header line. The first call of a run marks old files for deletion at exit.
bool TraceAppend(const std::string& bytes);
// Every carriage return and line feed turned into a tab.
[[nodiscard]] std::wstring FlattenBreaks(const std::wstring& text);

// Shows text in a message box (OK only) owned by the main window when there is one and it is
// visible, and returns the box's result, 1 when no box was shown; the text and the result
// always go to the trace log.
int MessageBoxLog(const std::wstring& text);
// The event text MessageBoxLog traces for a box result and its message.
[[nodiscard]] std::wstring MessageBoxRecord(int result, const std::wstring& message);

// Marks for deletion at exit the files beside the sample path that match its title and
// extension, are not read-only and were modified days * 86400 seconds ago or earlier; keep
// is never marked. True when nothing was marked.
bool PurgeOldFiles(const std::wstring& path, int days, const std::wstring& keep = L"");
// The files marked by PurgeOldFiles, deleted when the program ends unless one was modified
// since it was marked (its age is checked again).
DelFF_E& OldTraceFiles();
