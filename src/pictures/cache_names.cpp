/*
 * Builds cache file names from picture paths, measuring text in display columns where wide
 * characters count twice. Over-long keys are cut to the file name and up to two parent folders,
 * paths are flattened into one name, and extensions become upper-case levels.
 */
#include "pictures/cache_names.h"

#include "pictures/network_names.h"
#include "util/strings.h"

namespace {

constexpr int kKeyColumns = 100;
constexpr int kFolderColumns = 30;

}  // namespace

int ColumnWidth(const std::wstring& text) {
  int width = 0;
  // A code below 128 or a half-width katakana counts one column; every other code unit counts two.
  for (wchar_t c : text) width += (c >= 128 && !(c >= 0xFF61 && c <= 0xFF9F)) ? 2 : 1;
  return width;
}

std::wstring FitToColumns(const std::wstring& text) {
  std::wstring taken;
  for (wchar_t c : text) {
    // Checking before each append lets a wide character overshoot to 31. For example, 29 narrow
    // characters and then a wide one give 31, cut back to 29 and padded with one space, so the
    // result is always exactly 30 columns.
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
  // The sum leaves out the separators. When even the parent and file name reach 100 columns, the
  // file name alone is kept, however wide.
  if (ColumnWidth(g) + ColumnWidth(p) + ColumnWidth(n) < kKeyColumns) return g + L"\\" + p + L"\\" + n;
  if (ColumnWidth(p) + ColumnWidth(n) < kKeyColumns) return p + L"\\" + n;
  return n;
}

std::wstring FlattenPath(const std::wstring& text) {
  std::wstring s = ToNetworkPath(text);
  for (auto& c : s) {
    switch (c) {
      // Separators, quotes and reserved characters are replaced, so the result holds none of them.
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
  std::wstring name = FileNamePart(path);
  size_t dot = name.rfind(L'.');
  // A name without a dot gives an empty extension; below, only ASCII letters are raised to upper
  // case.
  if (dot == std::wstring::npos) return L"";
  std::wstring ext = name.substr(dot + 1);
  for (auto& c : ext)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - (L'a' - L'A'));
  if (ext == L"???") ext = L"___";
  return ext;
}
