#include "diag/trace.h"

#include <windows.h>

#include <cstdio>

#include "util/environment.h"
#include "util/strings.h"
#include "win/window.h"

namespace {

// The program's name for its boxes: the program file's name without extension.
std::wstring ApplicationName() { return FileTitle(get_arv()); }

}  // namespace

int MessageBoxLog(const std::wstring& text) {
  int result = 1;
  if (HWND main = win::MainWindowHandle())
    result = ::MessageBoxW(main, text.c_str(), ApplicationName().c_str(), MB_OK);
  // Until the trace log exists the record goes to the standard error stream, one line.
  std::wstring line = text;
  for (auto& c : line)
    if (c == L'\r' || c == L'\n') c = L'\t';
  std::fwprintf(stderr, L"%ls\t%d\n", line.c_str(), result);
  std::fflush(stderr);
  return result;
}
