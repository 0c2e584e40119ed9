// Small helpers shared by the benchmark programs.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// Milliseconds of one run of fn, by the performance counter.
double TimeMs(const std::function<void()>& fn);

// Runs a and b alternately (after one warm-up each) and returns the medians in milliseconds,
// so both see the same machine state.
std::pair<double, double> MedianPair(const std::function<void()>& a, const std::function<void()>& b, int rounds = 5);

void Print(const char* name, double value);

// A folder below the build's Wine prefix that lasts between runs.
std::wstring WorkFolder(const std::wstring& name);

// The folder of the running benchmark program.
std::wstring Here();
// path made absolute, or path itself when it cannot be.
std::wstring FullPath(const std::wstring& path);
// The user's Programs folder of the Start menu.
std::wstring ProgramsFolder();
// The visible top-level window of process pid captioned caption, or null.
HWND WindowOf(DWORD pid, const wchar_t* caption);

}  // namespace bench
