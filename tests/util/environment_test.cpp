#include "util/environment.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <stdlib.h>  // _wputenv_s

#include <optional>
#include <string>
#include <vector>

#include "util/path_parts.h"
#include "current_folder.h"
#include "scoped_override.h"
#include "temp_tree.h"
#include "util/file_system.h"
#include "util/system.h"

namespace {

std::optional<std::wstring> ReadVariable(const wchar_t* name) {
  DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring value(n, L'\0');
  value.resize(::GetEnvironmentVariableW(name, value.data(), n));
  return value;
}

// Sets environment variables for one test and puts every one back afterwards.
class VariableGuard {
 public:
  VariableGuard() = default;
  VariableGuard(const VariableGuard&) = delete;
  VariableGuard& operator=(const VariableGuard&) = delete;
  ~VariableGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      ::_wputenv_s(it->first.c_str(), it->second ? it->second->c_str() : L"");
  }
  // An empty value removes the variable.
  void Set(const std::wstring& name, const std::wstring& value) {
    saved_.emplace_back(name, ReadVariable(name.c_str()));
    ASSERT_EQ(::_wputenv_s(name.c_str(), value.c_str()), 0);
  }

 private:
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

// A temporary-path answer of the test's choice in place of the system's, for one scope.
struct TempAnswer : testing_support::ScopedOverride<TempPathSource> {
  explicit TempAnswer(std::wstring answer)
      : ScopedOverride(&SetTempPathSource, [answer = std::move(answer)] { return answer; }) {}
};

using CurrentDirGuard = testing_support::CurrentFolder;

std::wstring CommonDocumentsTempTemp() {
  std::wstring docs = GetSpecialFolder(CSIDL_COMMON_DOCUMENTS);
  if (!docs.empty() && docs.back() != L'\\') docs += L'\\';
  return docs + L"Temp\\Temp";
}

TEST(GetTempFolder, SystemAnswerIsKeptWithItsBackslash) {
  testing_support::TempTree tree;
  const std::wstring folder = tree.Folder(L"plain temp");
  TempAnswer source(folder);
  EXPECT_EQ(GetTempFolder(), folder);
}

TEST(GetTempFolder, FolderNamingWindowsInAnyCaseIsReplaced) {
  ASSERT_FALSE(GetSpecialFolder(CSIDL_COMMON_DOCUMENTS).empty());
  testing_support::TempTree tree;
  const std::wstring expected = CommonDocumentsTempTemp();
  const std::wstring cases[] = {
      L"C:\\windows\\temp\\",                                     // a service account's
      L"C:\\WINDOWS\\ServiceProfiles\\LocalService\\AppData\\Local\\Temp\\",
      tree.Folder(L"MyWindowsBox\\Temp"),                         // a profile merely named so
      L"D:\\Users\\wINdoWs\\Temp\\",                              // not even existing
  };
  for (const std::wstring& system : cases) {
    TempAnswer source(system);
    EXPECT_EQ(GetTempFolder(), expected) << system;
  }
}

TEST(GetTempFolder, ShortFormComesBackLong) {
  testing_support::TempTree tree;
  const std::wstring longForm = tree.Folder(L"A rather long temporary folder name");
  wchar_t shortForm[MAX_PATH]{};
  const DWORD n = ::GetShortPathNameW(longForm.c_str(), shortForm, MAX_PATH);
  ASSERT_GT(n, 0u);
  ASSERT_LT(n, static_cast<DWORD>(MAX_PATH));
  if (longForm == shortForm) GTEST_SKIP() << "no short (8.3) names on this file system";
  TempAnswer source(shortForm);
  EXPECT_EQ(GetTempFolder(), longForm) << "given " << std::wstring(shortForm);
}

TEST(GetTempFolder, NoSystemAnswerTakesTmpThenTmpdirThenTemp) {
  struct Case {
    const wchar_t* tmp;
    const wchar_t* tmpdir;
    const wchar_t* temp;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"X:\\from tmp", L"X:\\from tmpdir", L"X:\\from temp", L"X:\\from tmp"},
      {L"", L"X:\\from tmpdir", L"X:\\from temp", L"X:\\from tmpdir"},
      {L"", L"", L"X:\\from temp\\", L"X:\\from temp\\"},
      {L"X:\\from tmp", L"", L"", L"X:\\from tmp"},
  };
  TempAnswer source(L"");
  for (const Case& c : cases) {
    VariableGuard vars;
    vars.Set(L"TMP", c.tmp);
    vars.Set(L"TMPDIR", c.tmpdir);
    vars.Set(L"TEMP", c.temp);
    EXPECT_EQ(GetTempFolder(), c.expected) << c.tmp << L"|" << c.tmpdir << L"|" << c.temp;
  }
}

// Nothing from the system nor from TMP, TMPDIR and TEMP: a folder named after the user below
// the current folder, or below /tmp where that exists on the current drive.
class LastResort : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const wchar_t* name : {L"TMP", L"TMPDIR", L"TEMP", L"USER", L"USERNAME"}) vars_.Set(name, L"");
    cwd_ = tree_.Folder(L"current");
    cwd_.pop_back();
  }

  testing_support::TempTree tree_;
  VariableGuard vars_;
  TempAnswer source_{L""};
  std::wstring cwd_;  // no trailing backslash
};

TEST_F(LastResort, CurrentFolderAndUserFolderCreated) {
  struct Case {
    const wchar_t* user;
    const wchar_t* username;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"", L"", L"___"},
      {L"kelpa-user", L"", L"kelpa-user"},
      {L"", L"kelpa-username", L"kelpa-username"},
      {L"kelpa-user", L"kelpa-username", L"kelpa-user"},
  };
  CurrentDirGuard cwd(cwd_);
  // "/tmp" is looked for on the current drive, the test prefix's C:, which has none.
  ASSERT_FALSE(FolderExists(L"/tmp"));
  for (const Case& c : cases) {
    VariableGuard vars;
    vars.Set(L"USER", c.user);
    vars.Set(L"USERNAME", c.username);
    const std::wstring expected = cwd_ + L"\\" + c.expected;
    EXPECT_EQ(GetTempFolder(), expected);
    EXPECT_TRUE(IsFolder(expected)) << expected;
  }
}

TEST_F(LastResort, CurrentFolderEndingInBackslashGetsNoSecondOne) {
  // A drive root is the one current folder that ends in a backslash.
  const std::wstring root = cwd_.substr(0, 3);
  CurrentDirGuard cwd(root);
  ASSERT_EQ(GetCurrentDir(), root);
  ASSERT_FALSE(FolderExists(L"/tmp"));
  const std::wstring user = L"kelpa-root-" + std::to_wstring(::GetCurrentProcessId());
  VariableGuard vars;
  vars.Set(L"USER", user);
  const std::wstring got = GetTempFolder();
  EXPECT_EQ(got, root + user);
  EXPECT_TRUE(IsFolder(root + user));
  ::RemoveDirectoryW((root + user).c_str());
}

TEST_F(LastResort, SlashTmpWhenItExistsOnTheCurrentDrive) {
  // Under Wine the current folder of a test run is on Z:, where "/tmp" is the Unix /tmp and
  // exists; here a \tmp of the test prefix's drive C: stands in for it.
  const std::wstring tmp = cwd_.substr(0, 2) + L"\\tmp";
  const std::wstring user = L"kelpa-tmp-" + std::to_wstring(::GetCurrentProcessId());
  // Whatever this test made goes again, even when it stops half-way.
  struct Cleanup {
    std::wstring folder, parent;
    bool removeParent;
    ~Cleanup() {
      ::RemoveDirectoryW(folder.c_str());
      if (removeParent) ::RemoveDirectoryW(parent.c_str());
    }
  } cleanup{tmp + L"\\" + user, tmp, !IsFolder(tmp)};
  if (cleanup.removeParent) {
    ASSERT_TRUE(::CreateDirectoryW(tmp.c_str(), nullptr));
  }
  CurrentDirGuard cwd(cwd_);
  ASSERT_TRUE(FolderExists(L"/tmp"));

  VariableGuard vars;
  vars.Set(L"USER", user);
  EXPECT_EQ(GetTempFolder(), L"/tmp/" + user);
  EXPECT_TRUE(IsFolder(tmp + L"\\" + user));
}

TEST(FormatTime, StartOf1970IsTheLocalDateNeverToday) {
  // West of UTC the first second of 1970 is still 31 December 1969 locally.
  TIME_ZONE_INFORMATION zone{};
  const DWORD mode = ::GetTimeZoneInformation(&zone);
  ASSERT_NE(mode, TIME_ZONE_ID_INVALID);
  const std::wstring expected = zone.Bias > 0 ? L"1969/12/31" : L"1970/01/01";
  EXPECT_EQ(FormatTime(0, L"%Y/%m/%d"), expected);
}

TEST(FormatTime, AgreesWithTheSystemsLocalTime) {
  // Moments away from the ends of the range, converted by Windows itself for comparison.
  const int64_t moments[] = {86400 * 10, 1000000000, 1700000000, 4102444800 /* 2100-01-01 */};
  for (int64_t t : moments) {
    const uint64_t ticks = (static_cast<uint64_t>(t) + 11644473600ull) * 10000000ull;
    FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utcTime{}, local{};
    ASSERT_TRUE(::FileTimeToSystemTime(&utc, &utcTime));
    ASSERT_TRUE(::SystemTimeToTzSpecificLocalTime(nullptr, &utcTime, &local));
    wchar_t expected[32];
    swprintf(expected, 32, L"%04u/%02u/%02u %02u:%02u:%02u", local.wYear, local.wMonth, local.wDay, local.wHour,
             local.wMinute, local.wSecond);
    EXPECT_EQ(FormatTime(t, L"%Y/%m/%d %H:%M:%S"), expected) << t;
  }
}

TEST(FormatTime, ResultsBeyond255CharactersOrEmptyGiveNothing) {
  const int64_t t = 1000000000;
  EXPECT_EQ(FormatTime(t, std::wstring(255, L'x')), std::wstring(255, L'x'));
  EXPECT_EQ(FormatTime(t, std::wstring(256, L'x')), L"");
  EXPECT_EQ(FormatTime(t, std::wstring(251, L'x') + L"%Y"), std::wstring(251, L'x') + L"2001");
  EXPECT_EQ(FormatTime(t, std::wstring(252, L'x') + L"%Y"), L"");
  EXPECT_EQ(FormatTime(t, L""), L"");
}

TEST(FormatTime, UnconvertibleTimeGivesNothing) {
  EXPECT_EQ(FormatTime(-86400LL * 400, L"%Y"), L"");
  EXPECT_EQ(FormatTime(40000000000LL, L"%Y"), L"");  // past the year 3000
}

TEST(FormatNow, IsTheLocalTimeOfTheProgramsClock) {
  testing_support::FakeClock clock(1700000000);
  EXPECT_EQ(FormatNow(L"%Y/%m/%d %H:%M:%S"), FormatTime(1700000000, L"%Y/%m/%d %H:%M:%S"));
  clock.AdvanceSeconds(86400);
  EXPECT_EQ(FormatNow(L"%Y/%m/%d %H:%M:%S"), FormatTime(1700086400, L"%Y/%m/%d %H:%M:%S"));
}

TEST(FormatNow, IsTodaysLocalDate) {
  SYSTEMTIME before{}, after{};
  ::GetLocalTime(&before);
  const std::wstring got = FormatNow(L"%Y%m%d");
  ::GetLocalTime(&after);
  wchar_t a[16], b[16];
  swprintf(a, 16, L"%04u%02u%02u", before.wYear, before.wMonth, before.wDay);
  swprintf(b, 16, L"%04u%02u%02u", after.wYear, after.wMonth, after.wDay);
  EXPECT_TRUE(got == a || got == b) << got;
}

TEST(GetArv, IsTheProgramFileOrTheModulesFile) {
  wchar_t program[MAX_PATH]{};
  ::GetModuleFileNameW(nullptr, program, MAX_PATH);
  testing::internal::CaptureStderr();  // the argument list may be reported empty once
  const std::wstring self = get_arv(nullptr);
  const std::wstring kernel = get_arv(::GetModuleHandleW(L"kernel32.dll"));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(self, program);
  wchar_t kernelPath[MAX_PATH]{};
  ::GetModuleFileNameW(::GetModuleHandleW(L"kernel32.dll"), kernelPath, MAX_PATH);
  EXPECT_EQ(kernel, kernelPath);
  EXPECT_NE(kernel, self);
}

TEST(GetUserLoginName, NamesSomeone) {
  const std::wstring name = GetUserLoginName();
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(name.find(L'\0'), std::wstring::npos);
}

}  // namespace
