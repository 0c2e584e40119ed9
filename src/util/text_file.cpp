/*
 * Joins and splits CR LF text and writes bytes or UTF-16 text to files, retrying a write that
 * reads back empty.
 */
#include "util/text_file.h"

#include <windows.h>

#include <cstdio>

#include "util/file_system.h"
#include "util/strings.h"

namespace {
constexpr int kMaxDepth = 10;
}

std::wstring JoinLines(const std::vector<std::wstring>& list) { return String_Join(list, L"\r\n") + L"\r\n"; }

std::vector<std::wstring> SplitLines(const std::wstring& text) {
  if (text.empty()) return {};
  // Split at the whole "\r\n", so "a\r\nb\r\n" gives two pieces: the empty last one is dropped.
  return SplitText(text, true, L"\r\n");
}

bool WriteBinary(const std::wstring& path, const std::string& bytes, int depth) {
  FILE* file = OpenFileRetry(path, L"wb");
  if (!file) return false;
  bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  std::fclose(file);
  if (bytes.empty()) return true;
  if (written && F_Stat(path).GetSize() != 0) return true;
  // Depths 0 to 11 write, so at most twelve tries 10 ms apart before false.
  if (depth > kMaxDepth) return false;
  ::Sleep(10);
  return WriteBinary(path, bytes, depth + 1);
}

bool WriteUnicodeText(const std::wstring& path, const std::wstring& text) {
  size_t start = 0;
  while (start < text.size() && text[start] == 0xFEFF) ++start;
  std::wstring marked = L"\xFEFF" + text.substr(start);
  std::string bytes(reinterpret_cast<const char*>(marked.data()), marked.size() * sizeof(wchar_t));
  return WriteBinary(path, bytes, 0);
}
