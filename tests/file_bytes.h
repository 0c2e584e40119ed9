// A file's bytes as tests compare them, and the bytes a UTF-16 text file should hold.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testing_support {

// The whole file; "<missing>" when it cannot be opened. Others may keep it open for writing.
inline std::string ReadBytes(const std::wstring& path) {
  std::string bytes;
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  ::CloseHandle(h);
  return bytes;
}

// Replaces the file's contents; false when it cannot be written.
inline bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  ::CloseHandle(h);
  return ok;
}

// What a UTF-16 little-endian file with a byte-order mark holds for text.
inline std::string Utf16File(const std::wstring& text) {
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return bytes;
}

// The text of a UTF-16 little-endian file after its byte-order mark; empty for a missing
// file or one without the mark.
inline std::wstring Utf16Text(const std::wstring& path) {
  const std::string bytes = ReadBytes(path);
  if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0) return {};
  std::wstring text((bytes.size() - 2) / 2, L'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                   (static_cast<unsigned char>(bytes[3 + 2 * i]) << 8));
  return text;
}

// The lines of a UTF-16 file after its byte-order mark, each ended by CR LF; one line
// "<no mark>" for a missing file or one without the mark, and a last line without its CR LF
// marked "<unterminated>".
inline std::vector<std::wstring> Utf16Lines(const std::wstring& path) {
  const std::string bytes = ReadBytes(path);
  if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0) return {L"<no mark>"};
  const std::wstring text = Utf16Text(path);
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start) + L"<unterminated>");
  return lines;
}

// The text of the first hourly trace file below a temporary folder (its byte-order mark
// included), or nothing when there is none.
inline std::wstring FirstTraceText(const std::wstring& tempRoot) {
  const std::wstring folder = tempRoot + L"\\Fennic.tmp\\_trace_\\WC";
  WIN32_FIND_DATAW data{};
  HANDLE find = ::FindFirstFileW((folder + L"\\*.txt").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return L"";
  ::FindClose(find);
  const std::string bytes = ReadBytes(folder + L"\\" + data.cFileName);
  if (bytes == "<missing>") return L"";
  return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
}

}  // namespace testing_support
