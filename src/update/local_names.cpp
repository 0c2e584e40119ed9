/*
 * Maps a web address to a relative file under the download folder and keeps numbered backups of
 * earlier copies beside it. LocalName turns scheme, host, query and port pieces into folders and
 * picks the file name from AddressExtension and the known-extension table; CachePath roots it in
 * the "I_Read" work folder. MoveAside moves a page to the first free name NumberedName finds, and
 * PruneBackups deletes the oldest numbered copies beyond a count so free numbers remain.
 */
#include "update/local_names.h"

#include <windows.h>

#include <cstdio>
#include <algorithm>
#include <cwchar>
#include <vector>

#include "util/file_system.h"
#include "util/folder_listing.h"
#include "util/path_parts.h"
#include "util/replace_all.h"
#include "util/strings.h"
#include "util/work_folder.h"

namespace {

// Pages of these kinds keep their own file name; anything else gets one of its own.
constexpr const wchar_t* kKnownExtensions[] = {L"htm", L"html", L"css", L"js",  L"xml", L"txt", L"svg", L"ico",
                                               L"png", L"jpg",  L"jpeg", L"gif", L"bmp", L"emf", L"zip", L"msi"};

bool IsKnownExtension(const std::wstring& lower) {
  for (const wchar_t* known : kKnownExtensions)
    if (lower == known) return true;
  return false;
}

std::wstring ReplaceEach(std::wstring text, std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> pairs) {
  for (const auto& [pattern, replacement] : pairs) text = ReplaceAll(text, pattern, replacement);
  return text;
}

}  // namespace

std::wstring AddressExtension(const std::wstring& address) {
  const std::wstring piece = FileNamePart(address);
  // A "?" in the last piece marks a query, so "page.php?x=1" reports no extension even though a
  // dot appears.
  if (piece.find(L'?') != std::wstring::npos) return {};
  const size_t dot = piece.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : piece.substr(dot + 1);
}

std::wstring LocalName(const std::wstring& address) {
  std::wstring name = StripSeparator(address);
  const std::wstring ext = ToLowerCase(AddressExtension(address));
  // No extension appends "_.htm" under the address as a folder, an unknown one such as "php"
  // appends "_.html", and a known one keeps the address's own file name.
  if (ext.empty())
    name += L"/_.htm";
  else if (!IsKnownExtension(ext))
    name += L"/_.html";
  name = NormalizeSeparators(name);
  // Scheme text and the query and port separators all become separators, so each piece of the
  // address becomes a folder level.
  name = ReplaceEach(name, {{L"https:", L"//"}, {L"http:", L"//"}, {L"+", L"/"}, {L"&", L"/"}, {L"?", L"/"}, {L":", L"/"}});
  name = NormalizeSeparators(name);
  name = ShortenPath(name, 100);
  name = ReplaceEach(name, {{L"=", L"."}, {L"%", L"/"}, {L"..", L"."}});
  if (!name.empty() && (name.front() == L'\\' || name.front() == L'/')) name.erase(0, 1);
  // A single leading separator is dropped and "./" put in front, so the name stays relative.
  name = NormalizeSeparators(L"./" + name);
  const size_t sep = name.rfind(L'\\');
  std::wstring folder = sep == std::wstring::npos ? std::wstring() : name.substr(0, sep);
  std::wstring file = sep == std::wstring::npos ? name : name.substr(sep + 1);
  // Only the folder part has dots turned into "_", including the leading ".", while the file keeps
  // its extension.
  folder = ReplaceAll(folder, L".", L"_");
  return NormalizeSeparators(folder + L"\\" + file);
}

std::wstring CachePath(const std::wstring& address) {
  const std::wstring path = NormalizeSeparators(JoinFolder(GetNamedWorkFolder(L"I_Read"), LocalName(address)));
  MakeFolder(FolderPart(path));
  return path;
}

std::wstring NumberedName(const std::wstring& path) {
  const std::wstring ext = AddressExtension(path);
  std::wstring base = JoinFolder(FolderPart(path), FileNamePart(path));
  // The extension and its dot are cut so the number goes before them: "page.htm" tries
  // "page.000.htm", then "page.001.htm".
  if (!ext.empty()) base.resize(base.size() - ext.size() - 1);
  for (int i = 0; i < 1000; ++i) {
    wchar_t number[8];
    std::swprintf(number, 8, L".%03d", i);
    std::wstring candidate = base + number + (ext.empty() ? L"" : L"." + ext);
    if (!FileExists(candidate)) return candidate;
  }
  // With all thousand numbers taken the path itself comes back, which MoveAside treats as no free
  // name.
  return path;
}

bool MoveAside(const std::wstring& path, std::wstring* movedTo) {
  const std::wstring backup = NumberedName(path);
  if (!FileExists(path)) return false;
  const std::wstring folder = FolderPart(backup);
  if (!IsFolder(folder) && !MakeFolder(folder)) return false;
  if (backup == path) return false;
  // A failed rename falls back to copying to the backup name and deleting the original; both must
  // succeed to count as moved.
  const bool moved = ::MoveFileW(path.c_str(), backup.c_str()) ||
                     (::CopyFileW(path.c_str(), backup.c_str(), FALSE) && _wremove(path.c_str()) == 0);
  if (moved && movedTo) *movedTo = backup;
  return moved;
}

void PruneBackups(const std::wstring& path, size_t keep) {
  const std::wstring ext = AddressExtension(path);
  std::wstring base = FileNamePart(path);
  if (!ext.empty()) base.resize(base.size() - ext.size() - 1);
  const std::wstring tail = ext.empty() ? L"" : L"." + ext;
  struct Backup {
    std::wstring path;
    int64_t time;
  };
  std::vector<Backup> backups;
  // Names are matched without case against base, a dot, three digits and tail; with base "page"
  // and tail ".htm" only 12-character names such as "page.007.htm" qualify.
  for (const std::wstring& file : ListFolder(FolderPart(path), true)) {
    const std::wstring name = FileNamePart(file);
    // base + ".NNN" + tail
    if (name.size() != base.size() + 4 + tail.size() || !EqualsNoCase(name.substr(0, base.size()), base) ||
        name[base.size()] != L'.' || !EqualsNoCase(name.substr(base.size() + 4), tail))
      continue;
    const std::wstring digits = name.substr(base.size() + 1, 3);
    if (digits.find_first_not_of(L"0123456789") != std::wstring::npos) continue;
    backups.push_back({file, F_Stat(file).GetModifyTime()});
  }
  if (backups.size() <= keep) return;
  std::sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) {
    // Newest first by modification time, ties ordered by path, so every entry from keep onward is
    // older.
    return a.time != b.time ? a.time > b.time : a.path > b.path;
  });
  for (size_t i = keep; i < backups.size(); ++i) ::DeleteFileW(backups[i].path.c_str());
}

std::wstring NetworkPath(const std::wstring& address) {
  // Both schemes are removed wherever they occur, then "//" is ensured: "example.org/x" gets "//"
  // in front and "/x" gets one more "/".
  std::wstring net = ReplaceAll(ReplaceAll(address, L"https:", L""), L"http:", L"");
  if (net.rfind(L"//", 0) == 0) return net;
  if (net.rfind(L"/", 0) == 0) return L"/" + net;
  return L"//" + net;
}
