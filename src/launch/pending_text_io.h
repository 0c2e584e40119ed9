// Reading and writing the few text files of the command lookup and the update check until the
// shared text-encoding helpers are in place; then these go and their callers use those.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "util/file_system.h"
#include "util/text_file.h"

namespace pending_text_io {

inline std::string Encode(UINT codePage, const std::wstring& text) {
  if (text.empty()) return {};
  int size = ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
  return bytes;
}

inline std::wstring Decode(UINT codePage, const char* data, size_t length) {
  if (length == 0) return {};
  int size = ::MultiByteToWideChar(codePage, 0, data, static_cast<int>(length), nullptr, 0);
  std::wstring text(static_cast<size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) ::MultiByteToWideChar(codePage, 0, data, static_cast<int>(length), text.data(), size);
  return text;
}

inline bool WriteShiftJisText(const std::wstring& path, const std::wstring& text) {
  return WriteBinary(path, Encode(932, text));
}

inline bool WriteUtf8Text(const std::wstring& path, const std::wstring& text) {
  return WriteBinary(path, Encode(CP_UTF8, text));
}

// UTF-16 with its mark, UTF-8 with or without one, else code page 932; up to the first zero.
inline std::wstring ReadTextFile(const std::wstring& path) {
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (!file) return {};
  std::string bytes;
  char block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
  std::fclose(file);
  std::wstring text;
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    text.assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text = Decode(CP_UTF8, bytes.data() + 3, bytes.size() - 3);
  } else if (!bytes.empty() &&
             ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0) > 0) {
    text = Decode(CP_UTF8, bytes.data(), bytes.size());
  } else {
    text = Decode(932, bytes.data(), bytes.size());
  }
  const size_t zero = text.find(L'\0');
  if (zero != std::wstring::npos) text.resize(zero);
  return text;
}

inline std::vector<std::wstring> ReadTextLines(const std::wstring& path) { return SplitLines(ReadTextFile(path)); }

}  // namespace pending_text_io
