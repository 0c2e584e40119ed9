#include "listbox/icon_cache.h"

#include <unordered_set>

#include "listbox/cache_names.h"
#include "util/path_parts.h"
#include "util/delete_at_exit.h"
#include "util/environment.h"
#include "util/file_system.h"
#include "util/strings.h"
#include "util/work_folder.h"
#include "win/seams.h"

namespace {

// Cache folders met during the run; removed at exit when they are still empty. Each is
// registered once, since every look-up of a picture passes here.
void RegisterCacheFolder(const std::wstring& folder) {
  static DelFileE folders;
  static std::unordered_set<std::wstring> registered;
  // Forgetting which folders were met keeps them on the exit list; one met again is listed
  // twice, and removing a folder twice is harmless.
  static seams::ProcessState reset([] { registered.clear(); });
  if (registered.insert(folder).second) folders.AddPath(folder);
}

// Existence as the cache sees it: the access test for network paths, else the file status.
bool Exists(const std::wstring& path) {
  if (IsNetworkPath(path)) return AccessExists(path);
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsMetafileExtension(const std::wstring& ext) {
  std::wstring e = ToLowerCase(ext);
  return e == L"emf" || e == L"wmf";
}

}  // namespace

// ---- folders ----

std::wstring GetCacheBase() {
  // The system's answer does not change while the program runs; the long-form conversion
  // walks the disk, so it is done once.
  static std::wstring base;
  static bool known = false;
  static seams::ProcessState reset([] {
    base.clear();
    known = false;
  });
  if (!known) {
    base = [] {
      wchar_t shortForm[MAX_PATH]{}, longForm[MAX_PATH]{};
      DWORD n = ::GetTempPathW(MAX_PATH, shortForm);
      if (n == 0 || n >= MAX_PATH) return std::wstring();
      DWORD m = ::GetLongPathNameW(shortForm, longForm, MAX_PATH);
      std::wstring t = (m > 0 && m < MAX_PATH) ? longForm : shortForm;
      if (!t.empty() && t.back() != L'\\') t += L'\\';
      return t;
    }();
    known = true;
  }
  return base;
}

namespace {

// The folder's path as GetCacheFolder forms it, without touching the disk.
std::wstring CacheFolderPath(const std::wstring& root, std::initializer_list<std::wstring> levels) {
  std::wstring folder = GetCacheBase() + root;
  for (const auto& level : levels)
    if (!level.empty()) folder += L"\\" + level;
  return folder + L"\\";
}

// The cache file name in its folder: an existing file answers at once (its folder exists
// too, so one existence test serves both); otherwise the folder is made first.
std::wstring CacheFile(std::initializer_list<std::wstring> levels, const std::wstring& name, bool* exists) {
  std::wstring folder = CacheFolderPath(L"Cache.tmp", levels);
  RegisterCacheFolder(StripSeparator(folder));
  *exists = Exists(folder + name);
  if (*exists) return folder + name;
  return GetCacheFolder(L"Cache.tmp", levels) + name;
}

}  // namespace

std::wstring GetCacheFolder(const std::wstring& root, std::initializer_list<std::wstring> levels) {
  std::wstring folder = CacheFolderPath(root, levels);
  if (IsFolder(folder) || MakeFolder(folder)) return folder;
  return GetCacheBase() + root;
}

namespace {

// The cache file of path, and whether it exists already.
std::wstring CachePathOf(const std::wstring& path, bool& exists) {
  std::wstring ext = CacheExtension(path);
  std::wstring key = ShortenCacheKey(path);
  if (IsImageExtension(ext)) {
    std::wstring primary = CacheFile({L"CachMF", L"DIB", ext, L"00256"}, FlattenPath(key) + L".emf", &exists);
    RegisterCacheFolder(FolderPart(StripSeparator(CacheFolderPath(L"Cache.tmp", {L"CachMF", L"DIB", ext, L"00256"}))));
    if (exists) return primary;
    std::wstring alternative = CacheFile({L"CachMF", L"DIB", L"00256"}, FlattenPath(path) + L".emf", &exists);
    return exists ? alternative : primary;
  }
  if (IsMetafileExtension(ext)) return CacheFile({L"CachMF", L"_MF", ext}, FlattenPath(key), &exists);
  return CacheFile({L"CachMF", L"Other", ext}, FlattenPath(key) + L".emf", &exists);
}

}  // namespace

std::wstring GetCachePath(const std::wstring& path) {
  bool exists = false;
  return CachePathOf(path, exists);
}

std::wstring GetMetafilePath(const std::wstring& path) {
  if (FileExists(path)) {
    bool exists = false;
    std::wstring cache = CachePathOf(path, exists);
    if (exists) return cache;
    for (const std::wstring& candidate : {path + L".emf", ReplaceExtension(path, L"emf")})
      if (Exists(candidate)) return candidate;
    return cache;
  }
  return ReplaceExtension(JoinFolder(GetDailyFolder(), FileNamePart(path)), L"emf");
}
