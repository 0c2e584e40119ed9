#include "update/user_agent.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "scoped_override.h"

namespace {

using testing_support::FreshProcessState;

TEST(UserAgent, ScaleDescriptionAt96And168Dpi) {
  EXPECT_EQ(ScaleDescriptionFor(96), L"");
  EXPECT_EQ(ScaleDescriptionFor(168), L"  DPI 175%");
  EXPECT_EQ(ScaleDescriptionFor(120), L"  DPI 125%");
  EXPECT_EQ(ScaleDescriptionFor(144), L"  DPI 150%");
}

TEST(UserAgent, WindowsDescriptionAndNumbers) {
  EXPECT_EQ(WindowsDescriptionOf(L"10.0.19041.1"), L"Windows NT 10 (10.0.19041.1)");
  EXPECT_EQ(WindowsDescriptionOf(L"6.1.7601.17514"), L"Windows NT 6.1 (6.1.7601.17514)");
  EXPECT_EQ(FormatFixed(10.0), L"10.000000");
  EXPECT_EQ(FormatFixed(2e60), L"2.000000e+60");
  EXPECT_EQ(TargetDescription(), L" Win64  UNICODE  AFXDLL  Win a00 ");
  EXPECT_EQ(FrameworkDescription(), L" MFC e00 ");
  EXPECT_EQ(CompilerDescription(), L" x64  MSC 19.44 ");
}

// The Windows version as the platform's own version block of winver.exe gives it.
std::wstring WinverProductVersion() {
  wchar_t system[MAX_PATH]{};
  ::GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring file = std::wstring(system) + L"\\winver.exe";
  DWORD ignored = 0;
  std::vector<BYTE> block(::GetFileVersionInfoSizeW(file.c_str(), &ignored));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  if (block.empty() || !::GetFileVersionInfoW(file.c_str(), 0, static_cast<DWORD>(block.size()), block.data()) ||
      !::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &size) || !fixed)
    return L"<no version>";
  const DWORD high = fixed->dwProductVersionMS, low = fixed->dwProductVersionLS;
  return std::to_wstring(HIWORD(high)) + L"." + std::to_wstring(LOWORD(high)) + L"." + std::to_wstring(HIWORD(low)) +
         L"." + std::to_wstring(LOWORD(low));
}

// This test program's version block (version_test.rc) records "agent-test.exe", version
// 3.1.4.15; its file is update_tests.exe, so the agent names the file as renamed. The test
// prefix runs at 96 dots per inch, which adds no scale text.
TEST(UserAgent, NamesTheProgramItsVersionWindowsTheBuildAndTheUser) {
  FreshProcessState fresh;
  const std::wstring windows = WinverProductVersion();
  wchar_t user[257]{};
  DWORD userSize = 257;
  ASSERT_TRUE(::GetUserNameW(user, &userSize));
  // "5.1.2600.0" is Windows NT 5.1, "10.0.19041.1" Windows NT 10.
  const size_t dot = windows.find(L'.');
  const std::wstring minor = windows.substr(dot + 1, windows.find(L'.', dot + 1) - dot - 1);
  const std::wstring number = windows.substr(0, dot) + (minor == L"0" ? L"" : L"." + minor);
  const std::wstring expected = L"agent-test.exe Windows NT " + number + L" (" + windows + L") " +
                                L"(update_tests.exe) Ver.3.1.4.15 " + L" Win64  UNICODE  AFXDLL  Win a00 " +
                                L" MFC e00 " + L" x64  MSC 19.44 " + L" " + user;
  const std::wstring agent = u_agent();
  EXPECT_EQ(agent, expected);
  EXPECT_EQ(WindowsVersion(), windows);
  EXPECT_EQ(u_agent(), agent);  // built once and kept
}

}  // namespace
