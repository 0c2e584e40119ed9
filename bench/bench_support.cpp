#include "bench_support.h"

namespace bench {

double TimeMs(const std::function<void()>& fn) {
  LARGE_INTEGER f, a, b;
  ::QueryPerformanceFrequency(&f);
  ::QueryPerformanceCounter(&a);
  fn();
  ::QueryPerformanceCounter(&b);
  return static_cast<double>(b.QuadPart - a.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

static double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::pair<double, double> MedianPair(const std::function<void()>& a, const std::function<void()>& b, int rounds) {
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

}  // namespace bench
