/*
 * Splits paths into name, title and extension, giving placeholder answers where no real name
 * exists, and answers questions about folders on disk. NamePart feeds TitlePart and ExtensionPart,
 * and HasNoRealName decides when their placeholders apply. The disk checks strip one trailing
 * separator before asking the system.
 */
#include "util/path_parts.h"

#include <cstring>
#include <cwchar>

#include "util/file_system.h"
#include "win/handles.h"

namespace {

// Empty, a single space and kNoName all count as no name. For example, NamePart("C:\\dir\\") is
// "", so TitlePart gives kNoTitle and ExtensionPart gives "".
bool HasNoRealName(const std::wstring& name) { return name.empty() || name == L" " || name == kNoName; }

}  // namespace

std::wstring NamePart(const std::wstring& path) {
  const size_t pos = LastSeparator(path);
  // LastSeparator looks for a slash only when there is no backslash at all, so "a\\b/c" gives
  // "b/c".
  return pos == std::wstring::npos ? std::wstring(kNoName) : path.substr(pos + 1);
}

std::wstring TitlePart(const std::wstring& path) {
  const std::wstring name = NamePart(path);
  if (HasNoRealName(name)) return kNoTitle;
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

std::wstring ExtensionPart(const std::wstring& path) {
  const std::wstring name = NamePart(path);
  if (HasNoRealName(name)) return name;
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1);
}

bool FolderExists(const std::wstring& path) {
  const std::wstring p = StripSeparator(path);
  // A path starting with two backslashes skips F_Stat and its directory check; only AccessExists
  // decides for it.
  if (p.size() >= 2 && p[0] == L'\\' && p[1] == L'\\') return AccessExists(p);
  F_Stat st(p);
  return !st.Failed() && st.IsDirectory();
}

DWORD GetPathAttributes(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  const std::wstring p = StripSeparator(path);
  // A bare "\\" strips to "" and returns 0 without asking the system, the same as a failed read.
  if (p.empty() || !::GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &data)) return 0;
  return data.dwFileAttributes;
}

bool FolderIsEmpty(const std::wstring& folder) {
  const std::wstring pattern = WithTrailingSeparator(folder, EmptyPath::kGetsOne) + L"*.*";
  WIN32_FIND_DATAW data{};
  win::FindHandle find(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
  // A failed search (missing or unreadable folder) counts as empty.
  if (!find) return true;
  do {
    if (std::wcscmp(data.cFileName, L".") != 0 && std::wcscmp(data.cFileName, L"..") != 0) return false;
  } while (::FindNextFileW(find.get(), &data));
  return true;
}

int IndexOfNoCase(const std::wstring& text, const std::wstring& part) {
  size_t pos = text.find(part);
  if (pos == std::wstring::npos) pos = ToLowerCase(text).find(ToLowerCase(part));
  return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}
