// Preparing profile files: the first use of a file in a process turns it into UTF-16LE with
// the three-line header, so that the platform's INI functions keep every character in it.
#include <windows.h>

#include <string>
#include <vector>

#include "diag/folder_tree.h"
#include "settings/location.h"
#include "settings/profile.h"
#include "util/encoded_file.h"
#include "util/environment.h"
#include "util/file_system.h"
#include "util/path_parts.h"
#include "util/strings.h"
#include "util/text_encoding.h"
#include "util/value_text.h"
#include "win/handles.h"
#include "win/seams.h"

namespace {

std::vector<std::wstring>& PreparedFiles() {
  static std::vector<std::wstring> files;
  static seams::ProcessState reset([] { files.clear(); });
  return files;
}

bool ReadAllBytes(const std::wstring& path, std::string& bytes) {
  win::FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart > 64 * 1024 * 1024) return false;
  bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  if (!bytes.empty() && !::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr))
    return false;
  bytes.resize(got);
  return true;
}

bool StartsWithUtf16Mark(const std::string& bytes) {
  if (bytes.size() < 2) return false;
  const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
  return (b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF);
}

std::wstring Decode(UINT codePage, const char* data, size_t size) {
  if (size == 0) return {};
  const int n = ::MultiByteToWideChar(codePage, 0, data, static_cast<int>(size), nullptr, 0);
  if (n <= 0) return {};
  std::wstring text(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(codePage, 0, data, static_cast<int>(size), text.data(), n);
  return text;
}

// The text of a settings file without a UTF-16 mark, read as LoadText reads it (UTF-8 by its
// mark, an XML declaration or the guess, else code page 932), except that zero bytes are
// dropped rather than ending the text, so that nothing after one is lost.
std::wstring DecodeEightBit(const std::string& bytes) {
  std::wstring text;
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
    text = Decode(CP_UTF8, bytes.data() + 3, bytes.size() - 3);
  else if (XmlEncoding(FromShiftJis(bytes)) == kEncodingUtf8 || GuessEncoding(bytes) == kEncodingUtf8)
    text = Decode(CP_UTF8, bytes.data(), bytes.size());
  else
    text = Decode(932, bytes.data(), bytes.size());
  std::erase(text, L'\0');
  return text;
}

// Lone CR and lone LF become CR LF, the line end of a prepared file.
std::wstring WithCrLf(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\r') {
      out += L"\r\n";
      if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else if (c == L'\n') {
      out += L"\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

// The header in front of the old text, stored by SaveText and made UTF-16 by MakeUnicodeFile
// (SaveText may store Shift_JIS on a Japanese system). Both write beside the file and rename,
// so a failure on the way leaves the old file as it was.
bool WritePrepared(const std::wstring& path, const std::wstring& oldText) {
  return SaveText(path, ProfileHeader() + oldText) && MakeUnicodeFile(path);
}

bool Exists(const std::wstring& path) {
  if (IsNetworkPath(path)) return AccessExists(path);
  F_Stat st(path);
  return !st.Failed();
}

}  // namespace

std::wstring ProfileHeader() {
  const std::wstring rule = L";" + std::wstring(69, L'-') + L"\r\n";
  std::wstring date = FormatTime(seams::WallTime(), L"%Y/%m/%d %H:%M:%S");
  if (date.size() >= 128) date.clear();
  return rule + L";\t" + date + L"\r\n" + rule;
}

std::wstring PrepareProfileFile(const std::wstring& name) {
  std::wstring path = name.empty() ? FileTitle(get_arv()) : name;
  if (path.find(L'\\') == std::wstring::npos) {
    const std::wstring base = GetIniBaseFolder();
    if (!base.empty()) path = base + (base.back() == L'\\' || base.back() == L'/' ? L"" : L"\\") + path;
  }
  const std::wstring file = NamePart(path);
  if (file == kNoName || !EqualsNoCase(ExtensionPart(path), L"ini")) path += L".ini";

  LockHolder<_CriticalS_> hold(SettingsGuard());
  std::vector<std::wstring>& prepared = PreparedFiles();
  for (const std::wstring& p : prepared)
    if (p == path) return path;

  size_t cut = path.rfind(L'\\');
  if (cut == std::wstring::npos) cut = path.rfind(L'/');
  const std::wstring folder = cut == std::wstring::npos ? std::wstring(L"\\") : path.substr(0, cut);
  if (!FolderExists(folder)) CreateFolderTree(folder);

  if (!Exists(path)) {
    // Made here rather than by the first INI write, which would write it in the ANSI code
    // page and lose every character outside it.
    if (WritePrepared(path, L"")) prepared.push_back(path);
    return path;
  }
  std::string bytes;
  if (!ReadAllBytes(path, bytes)) return path;
  if (!StartsWithUtf16Mark(bytes)) {
    // A read-only file is the user's to keep as it is; reads still work on it.
    if (GetPathAttributes(path) & FILE_ATTRIBUTE_READONLY) return path;
    if (!WritePrepared(path, WithCrLf(DecodeEightBit(bytes)))) return path;
  }
  prepared.push_back(path);
  return path;
}
