// A library module built from the program's code: its trace calls must write nothing.
#include <windows.h>

#include <string>

#include "diag/trace.h"
#include "util/environment.h"

extern "C" __declspec(dllexport) int TraceInLibrary(const wchar_t* tempFolder, const wchar_t* text) {
  const std::wstring folder = tempFolder;
  TempPathSource old = SetTempPathSource([folder] { return folder; });
  const bool written = Trace(text);
  SetTempPathSource(old);
  return written ? 1 : 0;
}
