#include "catalogue/text_list.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "temp_tree.h"

namespace {

using testing_support::TempTree;
using Lines = std::vector<std::wstring>;

std::string Narrow(const std::wstring& w) { return testing::PrintToString(w); }

std::string ReadBytes(const std::wstring& path) {
  std::string bytes;
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  ::CloseHandle(h);
  return bytes;
}

// What a UTF-16 little-endian file with a byte-order mark holds for text.
std::string Utf16File(const std::wstring& text) {
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return bytes;
}

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW fd;
  HANDLE find = ::FindFirstFileW((folder + L"*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(fd.cFileName);
  } while (::FindNextFileW(find, &fd));
  ::FindClose(find);
  return names;
}

// The local time of day as HHMMSS.
std::wstring ClockName() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  wchar_t text[16];
  swprintf(text, 16, L"%02u%02u%02u", now.wHour, now.wMinute, now.wSecond);
  return text;
}

TEST(WriteTextList, AnEmptyListGivesJustTheByteOrderMarkInAFileNamedAfterTheTime) {
  TempTree t;
  const std::wstring folder = t.Folder(L"day");
  const std::wstring before = ClockName();
  EXPECT_TRUE(WriteTextList(folder, {}));
  const std::wstring after = ClockName();
  const auto files = FilesIn(folder);
  ASSERT_EQ(files.size(), 1u);
  const std::wstring& name = files[0];
  ASSERT_EQ(name.size(), 10u) << Narrow(name);
  EXPECT_EQ(name.substr(6), L".txt");
  EXPECT_TRUE(name.substr(0, 6) == before || name.substr(0, 6) == after)
      << Narrow(name) << " written between " << Narrow(before) << " and " << Narrow(after);
  EXPECT_EQ(ReadBytes(folder + name), std::string("\xFF\xFE"));
}

TEST(WriteTextList, ListsWrittenInTheSameSecondLeaveOneFileWithTheLaterList) {
  const Lines folders{L"C:\\Users\\me\\Desktop", L"C:\\ProgramData\\スタート"};
  const Lines programs{L"C:\\Users\\me\\Desktop\\Tool.lnk"};
  // A write that straddles a second boundary gives two files; one more try then suffices.
  for (int attempt = 0; attempt < 2; ++attempt) {
    TempTree t;
    const std::wstring folder = t.Folder(L"day");
    const std::wstring before = ClockName();
    ASSERT_TRUE(WriteTextList(folder, folders));
    ASSERT_TRUE(WriteTextList(folder, programs));
    if (ClockName() != before) continue;
    const auto files = FilesIn(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], before + L".txt");
    EXPECT_EQ(ReadBytes(folder + files[0]), Utf16File(L"C:\\Users\\me\\Desktop\\Tool.lnk\r\n"));
    return;
  }
  FAIL() << "two quick writes crossed a second boundary twice";
}

}  // namespace
