#include "listbox/icon_cache.h"

#include <winnetwk.h>

#include <cwctype>
#include <map>
#include <unordered_set>

#include "catalogue/path_parts.h"
#include "listbox/icon_image.h"
#include "util/delete_at_exit.h"
#include "util/environment.h"
#include "util/file_system.h"
#include "util/strings.h"
#include "util/work_folder.h"

namespace {

constexpr int kPictureSize = 512;
constexpr int kKeyColumns = 100;
constexpr int kFolderColumns = 30;

// Cache folders met during the run; removed at exit when they are still empty. Each is
// registered once, since every look-up of a picture passes here.
void RegisterCacheFolder(const std::wstring& folder) {
  static DelFileE folders;
  static std::unordered_set<std::wstring> registered;
  if (registered.insert(folder).second) folders.AddPath(folder);
}

std::wstring SystemNetworkName(const std::wstring& drive) {
  // Asking for a drive's type costs as much as a hundred existence tests; every look-up of a
  // picture asks, so each drive is asked once per run.
  static std::map<std::wstring, std::wstring> known;
  std::wstring key = drive;
  for (auto& c : key) c = static_cast<wchar_t>(::towupper(c));
  auto it = known.find(key);
  if (it != known.end()) return it->second;
  std::wstring name;
  if (::GetDriveTypeW((key + L"\\").c_str()) == DRIVE_REMOTE) {
    wchar_t remote[MAX_PATH]{};
    DWORD size = MAX_PATH;
    if (::WNetGetConnectionW(key.c_str(), remote, &size) == NO_ERROR) name = remote;
  }
  known.emplace(key, name);
  return name;
}

NetworkNameSource& NetworkNames() {
  static NetworkNameSource source = &SystemNetworkName;
  return source;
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

// ---- names ----

int ColumnWidth(const std::wstring& text) {
  int width = 0;
  for (wchar_t c : text) width += (c >= 128 && !(c >= 0xFF61 && c <= 0xFF9F)) ? 2 : 1;
  return width;
}

std::wstring FitToColumns(const std::wstring& text) {
  std::wstring taken;
  for (wchar_t c : text) {
    if (ColumnWidth(taken) >= kFolderColumns) break;
    taken += c;
  }
  if (ColumnWidth(taken) > kFolderColumns) taken.pop_back();
  while (ColumnWidth(taken) < kFolderColumns) taken += L' ';
  return taken;
}

std::wstring ShortenCacheKey(const std::wstring& path) {
  if (ColumnWidth(path) <= kKeyColumns) return path;
  std::wstring n = FileNamePart(path);
  std::wstring parent = FolderPart(path);
  std::wstring p = FileNamePart(parent);
  std::wstring g = FileNamePart(FolderPart(parent));
  if (ColumnWidth(g) > kFolderColumns) g = FitToColumns(g);
  if (ColumnWidth(g) + ColumnWidth(p) + ColumnWidth(n) < kKeyColumns) return g + L"\\" + p + L"\\" + n;
  if (ColumnWidth(p) + ColumnWidth(n) < kKeyColumns) return p + L"\\" + n;
  return n;
}

NetworkNameSource SetNetworkNameSource(NetworkNameSource source) {
  NetworkNameSource old = NetworkNames();
  NetworkNames() = source ? std::move(source) : NetworkNameSource(&SystemNetworkName);
  return old;
}

std::wstring ToNetworkPath(const std::wstring& text) {
  if (text.size() < 2 || text[1] != L':') return text;
  std::wstring remote = NetworkNames()(text.substr(0, 2));
  return remote.empty() ? text : remote + text.substr(2);
}

std::wstring FlattenPath(const std::wstring& text) {
  std::wstring s = ToNetworkPath(text);
  for (auto& c : s) {
    switch (c) {
      case L'\t': case L'\n': case L'\r': case L'"': case L',': case L';': case L'|': c = L'.'; break;
      case L' ': case L'/': case L':': case L'?': case L'\\': c = L'_'; break;
      case L'*': c = L'x'; break;
      case L'<': c = L'('; break;
      case L'>': c = L')'; break;
      default: break;
    }
  }
  return s;
}

bool IsImageExtension(const std::wstring& extension) {
  static const wchar_t* images[] = {L"bmp", L"tga", L"ajp", L"prw", L"jpg", L"pcx", L"ppm",
                                    L"pgm", L"pbm", L"png", L"tif", L"epx", L"epp", L"itx"};
  std::wstring e = ToLowerCase(extension);
  for (const wchar_t* image : images)
    if (e == image) return true;
  return false;
}

std::wstring CacheExtension(const std::wstring& path) {
  size_t sep = path.rfind(L'\\');
  if (sep == std::wstring::npos) sep = path.rfind(L'/');
  std::wstring name = sep == std::wstring::npos ? path : path.substr(sep + 1);
  size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos) return L"";
  std::wstring ext = name.substr(dot + 1);
  for (auto& c : ext)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - (L'a' - L'A'));
  if (ext == L"???") ext = L"___";
  return ext;
}

// ---- folders ----

std::wstring GetCacheBase() {
  // The system's answer does not change while the program runs; the long-form conversion
  // walks the disk, so it is done once.
  static const std::wstring base = [] {
    wchar_t shortForm[MAX_PATH]{}, longForm[MAX_PATH]{};
    DWORD n = ::GetTempPathW(MAX_PATH, shortForm);
    if (n == 0 || n >= MAX_PATH) return std::wstring();
    DWORD m = ::GetLongPathNameW(shortForm, longForm, MAX_PATH);
    std::wstring t = (m > 0 && m < MAX_PATH) ? longForm : shortForm;
    if (!t.empty() && t.back() != L'\\') t += L'\\';
    return t;
  }();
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

std::wstring GetDailyFolder() {
  std::wstring work = GetWorkFolder();
  std::wstring daily = JoinFolder(work, FormatNow(L"%Y%m%d"));
  std::wstring folder = (IsFolder(daily) || MakeFolder(daily)) ? daily : work;
  return JoinFolder(folder, L"");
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

// ---- recording ----

E_MetaF::~E_MetaF() { Close(); }

bool E_MetaF::SetFileName(const std::wstring& path) {
  file_ = path;
  return true;
}

HDC E_MetaF::GetDC() { return Create(nullptr) ? dc_ : nullptr; }

bool E_MetaF::Create(const wchar_t* path) {
  if (path) file_ = path;
  if (file_.empty()) file_ = GetDailyFolder() + FormatNow(L"%H%M%S") + L".emf";
  if (dc_) return true;
  dc_ = ::CreateEnhMetaFileW(nullptr, file_.c_str(), nullptr, nullptr);
  return dc_ != nullptr;
}

bool E_MetaF::Close() {
  if (dc_) {
    if (HENHMETAFILE emf = ::CloseEnhMetaFile(dc_)) ::DeleteEnhMetaFile(emf);
    dc_ = nullptr;
  }
  return true;
}

bool RecordIconMetafile(const std::wstring& source, const std::wstring& metafile) {
  E_MetaF recorder;
  recorder.SetFileName(metafile);
  D_Image image;
  image.SetPath(source);
  // Without a recording there is nothing to draw into: the entry keeps a missing file and
  // the next fill tries again.
  if (recorder.Create(nullptr)) image.Draw(recorder.GetDC(), RECT{0, 0, kPictureSize, kPictureSize});
  image.Reset();
  recorder.Close();
  return true;
}
