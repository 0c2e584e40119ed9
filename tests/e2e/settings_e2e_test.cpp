// End-to-end: the real Kelpa.exe keeps its settings file and records where the maker's
// settings live. Starts from a state without either and removes both afterwards.
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "file_bytes.h"
#include "kelpa_process.h"

namespace {

std::wstring CommonDocuments() {
  wchar_t buf[MAX_PATH]{};
  ::SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, buf);
  return buf;
}

using testing_support::ReadBytes;

std::wstring RegText(const std::wstring& path, const std::wstring& name) {
  wchar_t buf[512]{};
  DWORD size = sizeof buf - sizeof(wchar_t);
  if (::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
    return L"<none>";
  return buf;
}

// What the test removes before and after: the settings file, its empty folders, the key.
class SettingsState {
 public:
  SettingsState()
      : folder_(CommonDocuments() + L"\\Temp\\Fennic\\_setting"), file_(folder_ + L"\\Kelpa.ini") {
    Clean();
  }
  ~SettingsState() { Clean(); }
  [[nodiscard]] const std::wstring& File() const { return file_; }

 private:
  void Clean() {
    ::SetFileAttributesW(file_.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(file_.c_str());
    ::RemoveDirectoryW(folder_.c_str());
    ::RemoveDirectoryW((CommonDocuments() + L"\\Temp\\Fennic").c_str());
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Brenmor\\ORBA");
    ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Brenmor");
  }
  std::wstring folder_;
  std::wstring file_;
};

bool RunAndClose() {
  e2e::KelpaProcess kelpa;
  if (!kelpa.Start()) return false;
  HWND dlg = kelpa.WaitForWindow();
  if (!dlg) return false;
  ::PostMessageW(dlg, WM_CLOSE, 0, 0);
  return kelpa.WaitForExit();
}

bool IsDigits(const std::wstring& text) {
  for (wchar_t c : text)
    if (c < L'0' || c > L'9') return false;
  return !text.empty();
}

TEST(Settings, ARunLeavesTheSettingsFileInUtf16WithItsHeaderAndTheRegistryBase) {
  SettingsState state;
  ASSERT_EQ(::GetFileAttributesW(state.File().c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_EQ(RegText(L"Software\\Brenmor\\ORBA", L"RegKey_Base は"), L"<none>");

  ASSERT_TRUE(RunAndClose());
  const std::string bytes = ReadBytes(state.File());
  ASSERT_GE(bytes.size(), 2u) << "no settings file";
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
  const std::wstring rule = L";" + std::wstring(69, L'-') + L"\r\n";
  ASSERT_GE(text.size(), 2 * rule.size() + 23);
  EXPECT_EQ(text.substr(0, rule.size()), rule);
  // ";", a tab and the date as 2024/05/01 09:03:07.
  const std::wstring dated = text.substr(rule.size(), 21);
  EXPECT_EQ(dated.substr(0, 2), L";\t");
  EXPECT_TRUE(IsDigits(dated.substr(2, 4)) && dated[6] == L'/' && IsDigits(dated.substr(7, 2)) && dated[9] == L'/' &&
              IsDigits(dated.substr(10, 2)) && dated[12] == L' ' && IsDigits(dated.substr(13, 2)) &&
              dated[15] == L':' && IsDigits(dated.substr(16, 2)) && dated[18] == L':' && IsDigits(dated.substr(19, 2)))
      << testing::PrintToString(dated);
  EXPECT_EQ(text.substr(rule.size() + 21, 2), L"\r\n");
  EXPECT_EQ(text.substr(rule.size() + 23, rule.size()), rule);
  EXPECT_EQ(RegText(L"Software\\Brenmor\\ORBA", L"RegKey_Base は"), L"Brenmor\\ORBA");

  // A second run finds the file prepared and leaves its header as it was: a date no run can
  // write stands in the header and is still there afterwards.
  std::wstring planted = text;
  planted.replace(rule.size() + 2, 19, L"2001/02/03 04:05:06");
  std::string plantedBytes = "\xFF\xFE";
  plantedBytes.append(reinterpret_cast<const char*>(planted.data()), planted.size() * sizeof(wchar_t));
  ASSERT_TRUE(testing_support::WriteBytes(state.File(), plantedBytes));
  ASSERT_TRUE(RunAndClose());
  const std::string again = ReadBytes(state.File());
  const size_t header = 2 + 2 * (2 * rule.size() + 23);
  ASSERT_GE(again.size(), header);
  EXPECT_EQ(again.substr(0, header), plantedBytes.substr(0, header));
}

// Another program holds the settings file: the window still shows within five seconds, and
// the file is left as it was. Held without sharing it cannot even be read; held for reading
// only it can be read but not replaced.
TEST(Settings, AHeldSettingsFileDoesNotHoldTheWindowBack) {
  for (const DWORD share : {DWORD{0}, DWORD{FILE_SHARE_READ}}) {
    SCOPED_TRACE(share);
    SettingsState state;
    const std::string legacy = "[Position]\r\nDPI=96\r\n";
    ::SHCreateDirectoryExW(nullptr, state.File().substr(0, state.File().rfind(L'\\')).c_str(), nullptr);
    {
      HANDLE h = ::CreateFileW(state.File().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
      DWORD written = 0;
      ::WriteFile(h, legacy.data(), static_cast<DWORD>(legacy.size()), &written, nullptr);
      ::CloseHandle(h);
    }
    HANDLE held = ::CreateFileW(state.File().c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    {
      e2e::KelpaProcess kelpa;
      ASSERT_TRUE(kelpa.Start());
      const HWND dlg = kelpa.WaitForWindow(L"Kelpa menu", 5000);
      EXPECT_NE(dlg, nullptr) << "no window within 5 s";
      if (dlg) ::PostMessageW(dlg, WM_CLOSE, 0, 0);
      EXPECT_TRUE(kelpa.WaitForExit());
    }
    ::CloseHandle(held);
    EXPECT_EQ(ReadBytes(state.File()), legacy);
  }
}

}  // namespace
