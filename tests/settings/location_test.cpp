// Where settings live, under a private documents folder and a private registry root.
#include "settings/location.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "diag/trace.h"
#include "settings/reg_access.h"
#include "settings_env.h"
#include "util/path_parts.h"
#include "util/strings.h"
#include "util/version_info.h"
#include "win/seams.h"

namespace {

using testing_support::SettingsEnv;

std::wstring Text(HKEY root, const std::wstring& path, const std::wstring& name) {
  RegAccess reg;
  return reg.GetString(root, path, name, L"<none>");
}

// With no maker keys at all, the base is Brenmor\ORBA, and the fallback folder below the private
// Documents\Temp is created. Both choices are also recorded in the registry under the value names
// ending in " は".
TEST(SettingsLocation, WithoutTheMakersKeysTheBaseIsBrenmorAndTheFallbackFolderIsMade) {
  SettingsEnv env;
  const std::wstring cd = env.Documents();
  EXPECT_EQ(GetMakerBase(), L"Brenmor\\ORBA");
  EXPECT_EQ(GetRegistryBase(), L"Brenmor\\ORBA");
  const std::wstring fallback = cd + L"\\Temp\\Brenmor\\ORBA\\_Setting";
  EXPECT_EQ(GetIniBaseFolder(), fallback);
  EXPECT_TRUE(FolderExists(fallback));
  EXPECT_EQ(Text(env.UserRoot(), L"Software\\Brenmor\\ORBA", L"RegKey_Base は"), L"Brenmor\\ORBA");
  EXPECT_EQ(Text(env.UserRoot(), L"Software\\Brenmor\\ORBA\\ORBA", L"IniFullBase は"), fallback);

  // Once the preferred folder exists it is the one.
  const std::wstring preferred = env.Tree().Folder(L"Brenmor\\ORBA\\_Setting");
  EXPECT_EQ(GetDefaultSettingsFolder(), StripSeparator(preferred));
}

struct MakerCase {
  const wchar_t* system;  // "ORBA_System", null: absent
  int useOld;             // "UseOldSY", -1: absent
  const wchar_t* base;
};

TEST(SettingsLocation, TheOlderProductsKeysChooseTheMakerBase) {
  // The table shows what the older product's keys decide. ORBA_System alone selects Sallowby.
  // UseOldSY 0 brings back Brenmor, while a nonzero UseOldSY such as 3 keeps Sallowby. An empty
  // ORBA_System with UseOldSY 1 gives Brenmor, so an empty path counts as no path.
  const MakerCase cases[] = {{nullptr, -1, L"Brenmor\\ORBA"},
                             {L"C:\\ORBA", -1, L"Sallowby\\ORBA"},
                             {L"C:\\ORBA", 0, L"Brenmor\\ORBA"},
                             {L"C:\\ORBA", 3, L"Sallowby\\ORBA"},
                             {L"", 1, L"Brenmor\\ORBA"}};
  for (const MakerCase& c : cases) {
    // Each case gets its own environment. The base is worked out once per process (see the test
    // below), so every case depends on this to see only its own keys.
    SettingsEnv env;
    RegAccess reg;
    const std::wstring key = L"Software\\Sallowby\\ORBAWin32\\ORBA\\FilePath";
    if (c.system) {
      ASSERT_TRUE(reg.SetString(env.UserRoot(), key, L"ORBA_System", c.system));
    }
    if (c.useOld >= 0) {
      ASSERT_TRUE(reg.SetDword(env.UserRoot(), key, L"UseOldSY", static_cast<DWORD>(c.useOld)));
    }
    EXPECT_EQ(GetMakerBase(), c.base) << (c.system ? c.system : L"-") << " " << c.useOld;
    EXPECT_EQ(GetRegistryBase(), c.base);
    EXPECT_EQ(Text(env.UserRoot(), std::wstring(L"Software\\") + c.base, L"RegKey_Base は"), c.base);
  }
}

// The unnamed default value of Software\Brenmor\ORBA names another base, X\Y. IniFullBase under
// that base's ORBA key then gives the settings folder as it stands, bypassing the Documents path.
TEST(SettingsLocation, TheMakersDefaultValueRedirectsTheBaseAndIniFullBaseOverridesTheFolder) {
  SettingsEnv env;
  RegAccess reg;
  ASSERT_TRUE(reg.SetString(env.UserRoot(), L"Software\\Brenmor\\ORBA", L"", L"X\\Y"));
  ASSERT_TRUE(reg.SetString(env.UserRoot(), L"Software\\X\\Y\\ORBA", L"IniFullBase", L"D:\\Settings"));
  EXPECT_EQ(GetRegistryBase(), L"X\\Y");
  EXPECT_EQ(Text(env.UserRoot(), L"Software\\Brenmor\\ORBA", L"RegKey_Base は"), L"X\\Y");
  EXPECT_EQ(GetIniBaseFolder(), L"D:\\Settings");
  EXPECT_EQ(Text(env.UserRoot(), L"Software\\X\\Y\\ORBA", L"IniFullBase は"), L"D:\\Settings");
  // The fallback folder is still made.
  EXPECT_TRUE(FolderExists(env.Documents() + L"\\Temp\\Brenmor\\ORBA\\_Setting"));
}

// The base is computed on the first call and kept. A later registry change is seen only after
// ResetProcessState forgets that answer.
TEST(SettingsLocation, TheRegistryBaseIsWorkedOutOncePerProcess) {
  SettingsEnv env;
  EXPECT_EQ(GetRegistryBase(), L"Brenmor\\ORBA");
  RegAccess reg;
  ASSERT_TRUE(reg.SetString(env.UserRoot(), L"Software\\Brenmor\\ORBA", L"", L"Later"));
  EXPECT_EQ(GetRegistryBase(), L"Brenmor\\ORBA");
  seams::ResetProcessState();
  EXPECT_EQ(GetRegistryBase(), L"Later");
}

// TrimSeparators drops every leading and trailing separator of either kind, and an all-separator
// string becomes empty. JoinPath leaves one backslash between the parts and drops an empty part,
// including one that was only a separator.
TEST(SettingsLocation, TrimAndJoin) {
  EXPECT_EQ(TrimSeparators(L"\\\\a\\b\\\\"), L"a\\b");
  EXPECT_EQ(TrimSeparators(L"/\\x/"), L"x");
  EXPECT_EQ(TrimSeparators(L"\\\\"), L"");
  EXPECT_EQ(TrimSeparators(L""), L"");
  EXPECT_EQ(JoinPath(L"a\\", L"\\b"), L"a\\b");
  EXPECT_EQ(JoinPath(L"", L"b"), L"b");
  EXPECT_EQ(JoinPath(L"a", L"/"), L"a");
  EXPECT_EQ(GetSettingsSubPath(), L"Brenmor\\ORBA\\_Setting");
  EXPECT_EQ(GetToolRegistryBase(), L"Software\\Fennic");
  EXPECT_EQ(GetToolName(), L"Fennic");
}

TEST(SettingsLocation, TheToolFolderIsMadeAndHoldsThePerProgramFile) {
  SettingsEnv env;
  const std::wstring folder = env.Documents() + L"\\Temp\\Fennic\\_setting";
  EXPECT_EQ(GetToolSettingsFolder(), folder);
  EXPECT_TRUE(FolderExists(folder));
  // This program has no version block, so its recorded name is its file name.
  EXPECT_EQ(GetAppSettingsFile(), folder + L"\\settings_tests.ini");
}

// The stream was written through the same w+ handle, so its position is at the end; it is rewound
// before reading everything back.
std::string ReadAll(std::FILE* f) {
  std::rewind(f);
  std::string out;
  char buf[512];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  return out;
}

// The first call renames the profile to the tool's per-program file, prints the old and new names,
// and returns true. The second call finds the name already right, prints nothing and returns
// false.
TEST(SettingsLocation, StartUpNamesTheSettingsFileAndSaysSoOnlyWhenItChanges) {
  SettingsEnv env;
  testing_support::TestApp app;
  app.SetProfileName(L"settings_tests.INI");
  const std::wstring file = env.Tree().Path(L"out.txt");
  std::FILE* out = ::_wfopen(file.c_str(), L"w+");
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(NameAppSettingsFile(app, out));
  EXPECT_EQ(app.ProfileName(), GetAppSettingsFile());
  EXPECT_FALSE(NameAppSettingsFile(app, out));
  const std::string printed = ReadAll(out);
  std::fclose(out);
  std::string expected = "org=settings_tests.INI\nnew=";
  for (wchar_t c : GetAppSettingsFile()) expected += static_cast<char>(c);  // the test root is ASCII
  expected += "\n";
  EXPECT_EQ(printed, expected);
}

// Without the shell's answer the settings stay below the program's own folder, never below
// whatever folder happens to be current.
TEST(SettingsLocation, TheRootIsTheCommonDocumentsFolderElseTheProgramsOwnFolder) {
  // A non-empty shell answer is used as given. An empty one falls back to the executable's folder,
  // which is the module path cut at its last backslash.
  EXPECT_EQ(SettingsRoot(L"D:\\Docs"), L"D:\\Docs");
  wchar_t module[MAX_PATH]{};
  ASSERT_GT(::GetModuleFileNameW(nullptr, module, MAX_PATH), 0u);
  const std::wstring program = module;
  EXPECT_EQ(SettingsRoot(L""), program.substr(0, program.rfind(L'\\')));
}

}  // namespace
