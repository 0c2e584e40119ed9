// Test stand-in for the system's "fc" (Wine's prints nothing): "fc /U a b" compares two
// UTF-16 files line by line, prints the first differing lines and exits 1 when they differ,
// 0 when they are the same, 2 when a file cannot be read. Test code only.
#include <windows.h>

#include <string>
#include <vector>

namespace {

// Returns false only when the file cannot be opened; a read error just ends the loop with what was
// read. A leading FF FE mark is skipped and the rest is taken as 16-bit units, so a trailing odd
// byte is dropped.
bool ReadUtf16(const std::wstring& path, std::wstring& text) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  ::CloseHandle(h);
  size_t start = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE' ? 2 : 0;
  text.assign(reinterpret_cast<const wchar_t*>(bytes.data() + start), (bytes.size() - start) / 2);
  return true;
}

// Splits on CRLF only, so a lone LF stays inside its line; a final CRLF adds no empty line, e.g.
// "a\r\nb\r\n" gives {"a","b"}, and empty text gives no lines.
std::vector<std::wstring> Lines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L"\r\n", start);
    if (end == std::wstring::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The first conversion only measures; the text goes to standard output as UTF-8.
void Write(const std::wstring& text) {
  int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> files;
  // Every argument starting with "/" is skipped as an option, so /U changes nothing.
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != L'/') files.push_back(argv[i]);
  // Without exactly two file names the program exits with 2 and prints nothing.
  if (files.size() != 2) return 2;
  std::wstring a, b;
  if (!ReadUtf16(files[0], a) || !ReadUtf16(files[1], b)) {
    Write(L"FC: cannot open a file\r\n");
    return 2;
  }
  Write(L"Comparing files " + files[0] + L" and " + files[1] + L"\r\n");
  const std::vector<std::wstring> la = Lines(a), lb = Lines(b);
  for (size_t i = 0; i < la.size() || i < lb.size(); ++i) {
    const std::wstring x = i < la.size() ? la[i] : L"", y = i < lb.size() ? lb[i] : L"";
    // Running out of lines on one side counts as a difference even against an empty line: two
    // lines against three stop at index 2.
    if (i >= la.size() || i >= lb.size() || x != y) {
      // Only the first differing pair is printed.
      Write(L"***** " + files[0] + L"\r\n" + x + L"\r\n***** " + files[1] + L"\r\n" + y + L"\r\n*****\r\n");
      return 1;
    }
  }
  Write(L"FC: no differences encountered\r\n");
  return 0;
}
