// Reading a 50 MB text file: ReadTextFile (detection and decoding) against a bare ReadFile
// and one MultiByteToWideChar of the same file.
#include <windows.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "util/encoded_file.h"
#include "util/text_encoding.h"
#include "win/handles.h"

namespace {

// 52,428,800 bytes. The file is built from whole lines until it reaches at least this size, so it
// ends up a little over.
constexpr size_t kFileBytes = 50u * 1024 * 1024;

// Mixed Japanese and ASCII lines in UTF-8 without a mark, made once and kept between runs.
std::wstring TextFile() {
  std::wstring path = bench::WorkFolder(L"text") + L"\\fifty.txt";
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // A file from an earlier run is reused when it already has at least kFileBytes, so only the
  // first run pays for writing it.
  if (::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) && data.nFileSizeLow >= kFileBytes)
    return path;
  const std::string line =
      ToUtf8(L"2024/01/02 03:04:05\tKelpa.exe\t\x65E5\x672C\x8A9E\x306E\x884C \x30C6\x30B9\x30C8 line of text\r\n");
  std::string bytes;
  bytes.reserve(kFileBytes + line.size());
  while (bytes.size() < kFileBytes) bytes += line;
  win::FileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  DWORD wrote = 0;
  ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
  return path;
}

}  // namespace

int wmain() {
  const std::wstring path = TextFile();
  size_t units = 0;
  // Both bodies add what they decoded to units. The exit code depends on it: if no UTF-16 units
  // were produced at all, wmain returns 1.
  auto [ours, bare] = bench::MedianPair(
      [&] { units += ReadTextFile(path).size(); },
      [&] {
        win::FileHandle file(
            ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        LARGE_INTEGER size{};
        ::GetFileSizeEx(file.get(), &size);
        std::vector<char> bytes(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        ::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
        // One UTF-16 unit per input byte is always enough, because UTF-8 never decodes to more
        // UTF-16 units than it has bytes.
        std::vector<wchar_t> text(bytes.size());
        units += static_cast<size_t>(::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(got),
                                                           text.data(), static_cast<int>(text.size())));
      });
  bench::Print("read_text_file_50mb_ms", ours);
  bench::Print("bare_readfile_multibyte_50mb_ms", bare);
  bench::Print("read_text_file_vs_bare_ratio", ours / bare);
  return units == 0;
}
