#include "catalogue/text_list.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "temp_tree.h"

namespace {

using testing_support::ReadBytes;
using testing_support::Utf16File;

using testing_support::TempTree;
using Lines = std::vector<std::wstring>;

std::string Narrow(const std::wstring& w) { return testing::PrintToString(w); }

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
