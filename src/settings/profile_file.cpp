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

bool StartsWithUtf16Mark(const std::string& bytes) {
  if (bytes.size() < 2) return false;
  const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
  return (b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF);
}

// Lone LF becomes CR LF, the line end of a prepared file. A lone CR is a line end only in a
// file that holds no LF at all (one written with CR alone); elsewhere the platform reads it as
// part of a value, and so it stays.
std::wstring WithCrLf(const std::wstring& text) {
  const bool crOnly = text.find(L'\n') == std::wstring::npos;
  std::wstring out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\r' && (crOnly || (i + 1 < text.size() && text[i + 1] == L'\n'))) {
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

// Puts the header in front of the file's text and writes the two once, as FF FE and UTF-16.
// The text is decoded as the platform's INI functions read it (the ANSI code page unless it
// is UTF-8 beyond doubt), so every setting reads as before. A file that cannot be read now,
// a read-only one, one whose text would not survive whole, and one that another program
// changes meanwhile are left as they are: they still read, and nothing is lost.
void Prepare(const std::wstring& path) {
  std::string bytes;
  // Held from the read to the rename, so that no other program's write in between is lost. A
  // file larger than any settings file (a runaway writer's) is left as it is, unread.
  HeldRead held;
  if (!ReadFileHeld(path, bytes, held, kMaxSettingsFileBytes) || StartsWithUtf16Mark(bytes)) return;
  std::wstring text;
  if (held.stamp.exists) {
    // A read-only file is the user's to keep as it is.
    if (GetPathAttributes(path) & FILE_ATTRIBUTE_READONLY) return;
    if (!DecodeFileText(bytes, ::GetACP(), text)) return;
  }
  // Made here when missing rather than by the first INI write, which would write it in the
  // ANSI code page and lose every character outside it.
  (void)ReplaceIfUnchanged(path, "\xFF\xFE" + Utf16LeBytes(ProfileHeader() + WithCrLf(text)), held);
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
    if (!base.empty()) path = WithTrailingSeparator(base) + path;
  }
  const std::wstring file = NamePart(path);
  if (file == kNoName || !EqualsNoCase(ExtensionPart(path), L"ini")) path += L".ini";

  LockHolder<CriticalS> hold(SettingsGuard());
  std::vector<std::wstring>& prepared = PreparedFiles();
  for (const std::wstring& p : prepared)
    if (p == path) return path;

  const std::wstring folder = FolderPart(path);
  if (!FolderExists(folder)) CreateFolderTree(folder);

  Prepare(path);
  // Tried once in a run, whatever came of it: a file that cannot be converted now costs no
  // second attempt at every construction.
  prepared.push_back(path);
  return path;
}
