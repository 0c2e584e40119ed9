// Settings reads: a cached GetInt and the construction of a profile on a prepared file, each
// against a bare GetPrivateProfileIntW of the same key.
#include <windows.h>

#include "bench_support.h"
#include "settings/profile.h"
#include "win/window.h"

namespace {

constexpr int kReads = 20000;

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
    for (int i = 0; i < kReads; ++i) sink = sink + static_cast<int>(::GetPrivateProfileIntW(L"Position", L"DPI", 0, file.c_str()));
  };
  Profile profile(name);
  auto cached = [&] {
    for (int i = 0; i < kReads; ++i) sink = sink + profile.GetInt(L"Position", L"DPI", 0);
  };
  auto [ours, base] = bench::MedianPair(cached, bare);
  bench::Print("profile_cached_getint_ms", ours);
  bench::Print("bare_getprivateprofileint_ms", base);
  bench::Print("profile_cached_getint_vs_bare_ratio", ours / base);

  auto construct = [&] {
    for (int i = 0; i < kReads; ++i) {
      Profile p(name);
      sink = sink + p.WriteBackFlag();
    }
  };
  auto [built, base2] = bench::MedianPair(construct, bare);
  bench::Print("profile_construction_ms", built);
  bench::Print("profile_construction_vs_bare_ratio", built / base2);
  return sink == -1;
}
