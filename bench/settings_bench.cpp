// Settings reads: a cached GetInt and the construction of a profile on a prepared file, each
// against a bare GetPrivateProfileIntW of the same key.
#include <windows.h>

#include <cstdio>

#include "bench_support.h"
#include "settings/profile.h"
#include "win/window.h"

namespace {

// The bare read costs about half a millisecond under Wine; ours far less. Each side runs as
// many reads as gives it a measurable time, and the figures are per read.
constexpr int kBareReads = 400;
constexpr int kCachedReads = 200000;
constexpr int kConstructions = 20000;

void PrintFine(const char* name, double value) {
  std::printf("%s: %.6f\n", name, value);
  std::fflush(stdout);
}

class BenchApp : public win::App {
 public:
  BOOL InitInstance() override { return FALSE; }
};

}  // namespace

int wmain() {
  const std::wstring name = bench::WorkFolder(L"settings") + L"\\bench";
  const std::wstring file = name + L".ini";
  ::DeleteFileW(file.c_str());
  BenchApp app;  // the cache serves the application's reads
  Profile setup(name);  // makes the file UTF-16 with its header
  (void)setup.WriteInt(L"Position", L"DPI", 96);
  for (int i = 0; i < 40; ++i) (void)setup.WriteInt(L"Position", (L"Key" + std::to_wstring(i)).c_str(), i);

  volatile int sink = 0;
  auto bare = [&] {
    for (int i = 0; i < kBareReads; ++i)
      sink = sink + static_cast<int>(::GetPrivateProfileIntW(L"Position", L"DPI", 0, file.c_str()));
  };
  Profile profile(name);
  auto cached = [&] {
    for (int i = 0; i < kCachedReads; ++i) sink = sink + profile.GetInt(L"Position", L"DPI", 0);
  };
  auto [ours, base] = bench::MedianPair(cached, bare);
  const double oursEach = ours * 1000.0 / kCachedReads, bareEach = base * 1000.0 / kBareReads;
  PrintFine("profile_cached_getint_us", oursEach);
  PrintFine("bare_getprivateprofileint_us", bareEach);
  PrintFine("profile_cached_getint_vs_bare_ratio", oursEach / bareEach);

  auto construct = [&] {
    for (int i = 0; i < kConstructions; ++i) {
      Profile p(name);
      sink = sink + p.WriteBackFlag();
    }
  };
  auto [built, base2] = bench::MedianPair(construct, bare);
  const double builtEach = built * 1000.0 / kConstructions;
  PrintFine("profile_construction_us", builtEach);
  PrintFine("profile_construction_vs_bare_ratio", builtEach / (base2 * 1000.0 / kBareReads));
  return sink == -1;
}
