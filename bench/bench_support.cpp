/*
 * Timing, reporting and path helpers for the benchmark programs. TimeMs times one call with the
 * performance counter, and MedianPair warms both sides up, then alternates them and takes each
 * side's median. The rest make work folders, build paths, or find a process's visible window by
 * its caption.
 */
#include "bench_support.h"

#include <shlobj.h>

namespace bench {

double TimeMs(const std::function<void()>& fn) {
  LARGE_INTEGER f, a, b;
  ::QueryPerformanceFrequency(&f);
  ::QueryPerformanceCounter(&a);
  fn();
  ::QueryPerformanceCounter(&b);
  // Ticks times 1000 over ticks per second: 3,000,000 ticks at 10,000,000 per second gives 300 ms.
  return static_cast<double>(b.QuadPart - a.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

static double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // Takes the upper middle for an even count: of four sorted times, the third.
  return v[v.size() / 2];
}

std::pair<double, double> MedianPair(const std::function<void()>& a, const std::function<void()>& b, int rounds) {
  // One untimed run of each keeps first-run costs out of the medians.
  a();
  b();
  std::vector<double> ta, tb;
  for (int i = 0; i < rounds; ++i) {
    ta.push_back(TimeMs(a));
    tb.push_back(TimeMs(b));
  }
  return {Median(ta), Median(tb)};
}

void Print(const char* name, double value) {
  std::printf("%s: %.3f\n", name, value);
  std::fflush(stdout);
}

std::wstring WorkFolder(const std::wstring& name) {
  std::wstring path = L"C:\\kelpa-bench\\" + name;
  ::CreateDirectoryW(L"C:\\kelpa-bench", nullptr);
  ::CreateDirectoryW(path.c_str(), nullptr);
  return path;
}

std::wstring Here() {
  wchar_t self[MAX_PATH]{};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dir = self;
  return dir.substr(0, dir.rfind(L'\\'));
}

std::wstring FullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH]{};
  DWORD n = ::GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
  // Keeps the input when the call fails (n is 0) or needs more than MAX_PATH.
  return n > 0 && n < MAX_PATH ? std::wstring(full) : path;
}

std::wstring ProgramsFolder() {
  wchar_t buf[MAX_PATH]{};
  ::SHGetFolderPathW(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, buf);
  return buf;
}

HWND WindowOf(DWORD pid, const wchar_t* caption) {
  struct Ctx {
    DWORD pid;
    const wchar_t* caption;
    HWND found;
  } ctx{pid, caption, nullptr};
  ::EnumWindows(
      [](HWND w, LPARAM lp) -> BOOL {
        auto* c = reinterpret_cast<Ctx*>(lp);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(w, &owner);
        wchar_t text[64]{};
        ::GetWindowTextW(w, text, 64);
        if (owner == c->pid && ::IsWindowVisible(w) && std::wstring(text) == c->caption) {
          c->found = w;
          // Returning FALSE stops the enumeration at the first match; only 63 caption characters
          // are compared.
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&ctx));
  return ctx.found;
}

}  // namespace bench
