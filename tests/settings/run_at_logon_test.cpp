/*
 * Checks the logon entry that SetRunAtLogon writes and removes and that RunsAtLogon recognises,
 * all inside a private key swapped in as the current user root. The stored value must be a REG_SZ
 * holding the quoted program path followed by /resident. Recognition ignores case and matches only
 * the program that was stored.
 */
#include "settings/run_at_logon.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include "private_key.h"
#include "util/system.h"

namespace {

using testing_support::PrivateKey;

// The Run value under a private key of the test's own, standing for the current user's root.
class RunAtLogon : public ::testing::Test {
 protected:
  // Swaps the private root in at construction and keeps the previous root, which the destructor
  // puts back.
  RunAtLogon() : old_(SetCurrentUserRoot(key_.Get())) {}
  ~RunAtLogon() override { SetCurrentUserRoot(old_); }

  std::wstring Stored(DWORD* type = nullptr) const {
    wchar_t text[1024]{};
    DWORD size = sizeof text, t = 0;
    if (::RegGetValueW(key_.Get(), kRunKeyPath, kRunValueName, RRF_RT_ANY, &t, text, &size) != ERROR_SUCCESS)
      return L"<none>";
    if (type) *type = t;
    return text;
  }

  PrivateKey key_;
  HKEY old_;
};

TEST_F(RunAtLogon, WritesTheQuotedPathWithTheSwitchAndRemovesIt) {
  // One path with spaces, one with non-ASCII characters and spaces, and one with neither; each
  // must be quoted the same way.
  for (const wchar_t* program : {L"C:\\Program Files\\Kelpa menu\\Kelpa.exe",
                                 L"C:\\Users\\山田 太郎\\AppData\\Local\\Programs\\ケルパ メニュー\\Kelpa.exe",
                                 L"D:\\Kelpa.exe"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(program)));
    const std::wstring expected = L"\"" + std::wstring(program) + L"\" /resident";
    EXPECT_FALSE(RunsAtLogon(program));
    ASSERT_TRUE(SetRunAtLogon(program, true));
    DWORD type = 0;
    EXPECT_EQ(Stored(&type), expected);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_TRUE(RunsAtLogon(program));
    // Command lines are read as the shell reads them: the path comes back whole.
    int count = 0;
    LPWSTR* args = ::CommandLineToArgvW(Stored().c_str(), &count);
    ASSERT_NE(args, nullptr);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(args[0], program);
    EXPECT_STREQ(args[1], L"/resident");
    ::LocalFree(args);
    ASSERT_TRUE(SetRunAtLogon(program, false));
    EXPECT_EQ(Stored(), L"<none>");
    EXPECT_FALSE(RunsAtLogon(program));
  }
}

TEST_F(RunAtLogon, AnotherProgramFilesValueIsNotOursAndRemovingNothingIsNoFailure) {
  EXPECT_TRUE(SetRunAtLogon(L"C:\\Tools\\Kelpa.exe", false)) << "no key, no value";
  ASSERT_TRUE(SetRunAtLogon(L"C:\\Tools\\Kelpa.exe", true));
  // The case differs in every part of the path, yet it still matches.
  EXPECT_TRUE(RunsAtLogon(L"c:\\tools\\KELPA.EXE"));
  EXPECT_FALSE(RunsAtLogon(L"C:\\Other\\Kelpa.exe"));
  // A prefix of the stored path does not match.
  EXPECT_FALSE(RunsAtLogon(L"C:\\Tools\\Kelpa.ex"));
  // Setting another path replaces the one value, so the first program no longer counts as running
  // at logon.
  ASSERT_TRUE(SetRunAtLogon(L"C:\\Other\\Kelpa.exe", true));
  EXPECT_TRUE(RunsAtLogon(L"C:\\Other\\Kelpa.exe"));
  EXPECT_FALSE(RunsAtLogon(L"C:\\Tools\\Kelpa.exe"));
  EXPECT_TRUE(SetRunAtLogon(L"C:\\Other\\Kelpa.exe", false));
  EXPECT_TRUE(SetRunAtLogon(L"C:\\Other\\Kelpa.exe", false)) << "a second removal";
}

}  // namespace
