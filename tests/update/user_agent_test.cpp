#include "update/user_agent.h"

#include <gtest/gtest.h>

#include "scoped_override.h"
#include "util/environment.h"
#include "util/version_info.h"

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

TEST(UserAgent, IsBuiltOnceFromItsPiecesAndKept) {
  FreshProcessState fresh;
  const std::wstring agent = u_agent();
  const std::wstring expected = RecordedFileName() + L" " + WindowsDescription() + L" " + ProgramVersionDescription() +
                                L" Win64  UNICODE  AFXDLL  Win a00  MFC e00  x64  MSC 19.44 " + ScaleDescription() +
                                L" " + GetUserLoginName();
  EXPECT_EQ(agent, expected);
  EXPECT_NE(WindowsVersion(), L"");
  EXPECT_EQ(WindowsVersion().find_first_of(L", "), std::wstring::npos);
  EXPECT_EQ(u_agent(), agent);
}

}  // namespace
