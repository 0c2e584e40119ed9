/*
 * Keeps two process-wide lists of cached settings, one for integers and one for texts, each entry
 * found by file, section and key compared with A-Z case folding. Lookups scan a list in order,
 * count a hit on the first match and return its index. Each put first expires the lists, emptying
 * both whole when more than ten seconds have passed since the last emptying, then updates the
 * matching entry or appends a new one. The lists, the switch and the time of the last emptying
 * live in one function-local static, and a switch of 0 stops finds and puts but not forgetting.
 */
#include "settings/profile_cache.h"

#include <windows.h>

#include <cwchar>

#include "diag/trace.h"
#include "util/strings.h"
#include "win/seams.h"
#include "win/window.h"

namespace {

// A-Z only, like every case-insensitive comparison of the program; no allocation, since
// this runs once per entry on every cached read.
bool SameNoCase(const std::wstring& a, const wchar_t* b) {
  // The loop runs over a's length and checks b's end inside it, so a shorter b stops at its
  // terminator; equal lengths also need b[n] to end. Example: a "Key", b "KEYS": three characters
  // match, b[3] is 'S', so false.
  const size_t n = a.size();
  for (size_t i = 0; i < n; ++i) {
    wchar_t x = a[i], y = b[i];
    if (y == L'\0') return false;
    if (x >= L'A' && x <= L'Z') x = static_cast<wchar_t>(x - L'A' + L'a');
    if (y >= L'A' && y <= L'Z') y = static_cast<wchar_t>(y - L'A' + L'a');
    if (x != y) return false;
  }
  return b[n] == L'\0';
}

struct CacheState {
  ProfileCache ints;
  ProfileCache texts;
  // The cache starts on; last is in seconds, from the tick count divided by 1000.
  int32_t on = 1;
  uint32_t last = 0;
};

CacheState& State() {
  static CacheState state;
  // The lambda held by the seams::ProcessState object puts both lists, the switch and the time
  // back to their defaults.
  static seams::ProcessState reset([] { state = CacheState{}; });
  return state;
}

}  // namespace

bool ProfileC_1::Matches(const std::wstring& file, const wchar_t* section, const wchar_t* key) const {
  return SameNoCase(key_, key) && SameNoCase(section_, section) && SameNoCase(file_, file.c_str());
}

namespace {

// Any kind other than kInt selects the text list.
ProfileCache& ListOf(CachedKind kind) { return kind == CachedKind::kInt ? State().ints : State().texts; }

// Empties the list; with the log flag set it beeps when the dialog is up and traces each entry.
void FlushCache(ProfileCache& cache, int32_t log) {
  if (log) {
    // The beep comes only while the main window handle is non-null; the trace runs either way.
    if (win::MainWindowHandle()) ::MessageBeep(MB_ICONINFORMATION);
    for (const ProfileC_1& entry : cache) {
      Trace(L"Cache \t " + entry.GetFile() + L"\t " + entry.GetSection() + L"\t " + entry.GetKey() + L"\t " +
            std::to_wstring(entry.GetIntValue()) + L"\t " + entry.GetTextValue() + L"\t " +
            std::to_wstring(entry.GetHits()));
    }
  }
  // Swapping with an empty temporary also gives up the vector's capacity.
  ProfileCache().swap(cache);
}

}  // namespace

const ProfileCache& CachedEntries(CachedKind kind) { return ListOf(kind); }
int32_t ProfileCacheSwitch() { return State().on; }
void SetProfileCacheSwitch(int32_t value) { State().on = value; }

int FindCachedEntry(CachedKind kind, const std::wstring& file, const wchar_t* section, const wchar_t* key) {
  // A null section or key never matches anything.
  if (ProfileCacheSwitch() == 0 || !section || !key) return -1;
  ProfileCache& cache = ListOf(kind);
  for (size_t i = 0; i < cache.size(); ++i) {
    if (cache[i].Matches(file, section, key)) {
      cache[i].CountHit();
      return static_cast<int>(i);
    }
  }
  return -1;
}

void ExpireProfileCaches(int32_t log) {
  // Unsigned subtraction: with last 100, now 111 flushes and now 110 does not; a now below last
  // wraps to a large difference and flushes too.
  const uint32_t now = seams::TickCount32() / 1000;
  if (now - State().last > 10) {
    State().last = now;
    FlushCache(ListOf(CachedKind::kInt), log);
    FlushCache(ListOf(CachedKind::kText), log);
  }
}

bool PutCachedInt(const std::wstring& file, const wchar_t* section, const wchar_t* key, int32_t value, int32_t log) {
  if (ProfileCacheSwitch() == 0) return false;
  ExpireProfileCaches(log);
  // The expiry has already run; a null section or key still reports true.
  if (!section || !key) return true;
  ProfileCache& cache = ListOf(CachedKind::kInt);
  // The lookup counts a hit on the entry being written as well.
  const int hit = FindCachedEntry(CachedKind::kInt, file, section, key);
  if (hit >= 0) {
    cache[static_cast<size_t>(hit)].SetIntValue(value);
  } else {
    ProfileC_1 entry(file, section, key);
    entry.SetIntValue(value);
    cache.push_back(std::move(entry));
  }
  return true;
}

bool PutCachedText(const std::wstring& file, const wchar_t* section, const wchar_t* key, const wchar_t* text,
                   int32_t log) {
  if (ProfileCacheSwitch() == 0) return false;
  ExpireProfileCaches(log);
  if (!section || !key) return true;
  ProfileCache& cache = ListOf(CachedKind::kText);
  const int hit = FindCachedEntry(CachedKind::kText, file, section, key);
  if (hit >= 0) {
    cache[static_cast<size_t>(hit)].SetTextValue(text ? text : L"");
  } else {
    ProfileC_1 entry(file, section, key);
    // A text entry carries 0 as its integer instead of the default -1.
    entry.SetIntValue(0);
    entry.SetTextValue(text ? text : L"");
    cache.push_back(std::move(entry));
  }
  return true;
}

void ForgetCachedEntries(CachedKind kind, const std::wstring& file, const wchar_t* section, const wchar_t* key) {
  ProfileCache& cache = ListOf(kind);
  // Walking from the end means an erase shifts only entries already visited.
  for (size_t i = cache.size(); i-- > 0;) {
    const ProfileC_1& e = cache[i];
    const bool hit = key ? e.Matches(file, section, key)
                         : EqualsNoCase(e.GetFile(), file) && EqualsNoCase(e.GetSection(), section);
    if (hit) cache.erase(cache.begin() + static_cast<std::ptrdiff_t>(i));
  }
}
