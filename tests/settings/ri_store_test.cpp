/*
 * Checks the settings store RI_env/RI_app in its two modes: as an INI file under a private common
 * documents folder, and as registry keys under a private current-user root. Each fixture swaps in
 * these roots and a fresh process state for the length of one test, and the store derives its
 * paths and mode from them. The cases cover number and text encoding, deletion through null or
 * empty names, saturation of numbers too large for their type, a refused write to a locked file,
 * and the single stderr line that each registry failure prints.
 */
#include "settings/ri_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "file_bytes.h"
#include "scoped_override.h"
#include "settings_env.h"
#include "temp_tree.h"
#include "util/system.h"
#include "win/handles.h"

namespace {

using testing_support::FreshProcessState;
using testing_support::ScopedOverride;
using testing_support::TempTree;

using testing_support::ReadBytes;

// A key below root, made for the case and closed however the case ends; empty when it cannot
// be made (create false: when it does not exist).
win::RegKey Key(HKEY root, const wchar_t* path, bool create = true) {
  // Creating asks for full access, while opening asks only for reading, so an existence check
  // never makes the key.
  HKEY key = nullptr;
  const LONG status = create ? ::RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)
                             : ::RegOpenKeyExW(root, path, 0, KEY_READ, &key);
  // On failure the handle stays null, so the returned RegKey tests false, which the existence
  // checks below rely on.
  return win::RegKey(status == ERROR_SUCCESS ? key : nullptr);
}

// The common documents folder (the settings root) is a private folder of the test.
class IniStore : public ::testing::Test {
 protected:
  // The INI path the store is expected to use, under the overridden documents root.
  std::wstring ToolIni() const { return tree_.Root() + L"\\Temp\\Fennic\\_setting\\Tool.ini"; }

  TempTree tree_;
  // Members are built in declaration order: the tree exists before docs_ points the documents
  // override at its root, and the fresh state comes last. Destruction runs in reverse.
  ScopedOverride<std::wstring> docs_{SetCommonDocumentsOverride, tree_.Root()};
  FreshProcessState fresh_;
};

TEST_F(IniStore, ToolIsToolIniInTheToolSettingsFolder) {
  RI_env store(L"Tool");
  // No application object names a registry key, so the store uses the INI file.
  EXPECT_FALSE(store.RegistryMode());
  EXPECT_EQ(store.IniPath(), ToolIni());
  EXPECT_EQ(store.RegistryPath(), L"Software\\Fennic\\Tool");
  EXPECT_EQ(store.GetNumber(std::wstring(L"IR_update"), std::wstring(L"update count"), 3), 3u);
  // Nothing has been written yet, so the group cannot be opened.
  EXPECT_FALSE(store.OpenGroup(L"IR_update"));
  ASSERT_TRUE(store.SetNumber(std::wstring(L"IR_update"), std::wstring(L"update count"), 4));
  // The file holds exactly one section line and one key line, each ending in CRLF.
  EXPECT_EQ(ReadBytes(ToolIni()), "[IR_update]\r\nupdate count=4\r\n");
  // A second store with the same name reads what the first one wrote, so the value reached the
  // file.
  EXPECT_EQ(RI_env(L"Tool").GetNumber(std::wstring(L"IR_update"), std::wstring(L"update count"), 3), 4u);
}

TEST_F(IniStore, NumbersAreUnsignedDecimalTextsReadByTheirLeadingDigits) {
  RI_env store(L"Tool");
  ASSERT_TRUE(store.SetNumber(std::wstring(L"g"), std::wstring(L"max"), 4294967295u));
  // -1 is stored as an unsigned 32-bit number, so its text is 4294967295.
  ASSERT_TRUE(store.SetNumber(std::wstring(L"g"), std::wstring(L"minus"), -1));
  ASSERT_TRUE(store.SetNumber64(std::wstring(L"g"), std::wstring(L"big"), uint64_t{18446744073709551615u}));
  ASSERT_TRUE(store.SetText(L"g", L"mixed", L"12abc"));
  ASSERT_TRUE(store.SetText(L"g", L"letters", L"abc"));
  EXPECT_EQ(store.GetText(L"g", L"max", L""), L"4294967295");
  EXPECT_EQ(store.GetText(L"g", L"minus", L""), L"4294967295");
  EXPECT_EQ(store.GetNumber64(std::wstring(L"g"), std::wstring(L"big"), uint64_t{0}), 18446744073709551615u);
  // Only the leading digits count: 12abc reads as 12 and abc as 0, not as the default 7.
  EXPECT_EQ(store.GetNumber(std::wstring(L"g"), std::wstring(L"mixed"), 7), 12u);
  EXPECT_EQ(store.GetNumber(std::wstring(L"g"), std::wstring(L"letters"), 7), 0u);
  // A missing value gives the default turned into unsigned 32 bits: int16_t -2 becomes 4294967294.
  EXPECT_EQ(store.GetNumber(std::wstring(L"g"), std::wstring(L"short"), int16_t{-2}), 4294967294u);
  EXPECT_EQ(store.GetText(L"g", L"none", L"fallback"), L"fallback");
}

TEST_F(IniStore, NoValueNameDeletesTheSectionAndNoTextTheValue) {
  RI_env store(L"Tool");
  ASSERT_TRUE(store.SetText(L"a", L"x", L"1"));
  ASSERT_TRUE(store.SetText(L"a", L"y", L"2"));
  ASSERT_TRUE(store.SetText(L"b", L"z", L"3"));
  // A null text deletes only that value; x in the same section stays.
  ASSERT_TRUE(store.SetText(L"a", L"y", nullptr));
  EXPECT_EQ(store.GetText(L"a", L"y", L"gone"), L"gone");
  EXPECT_EQ(store.GetText(L"a", L"x", L""), L"1");
  // An empty value name deletes the whole section a and leaves b alone.
  ASSERT_TRUE(store.SetText(L"a", L"", L"ignored"));
  EXPECT_EQ(store.GetText(L"a", L"x", L"gone"), L"gone");
  EXPECT_EQ(store.GetText(L"b", L"z", L""), L"3");
  EXPECT_FALSE(store.SetText(L"", L"k", L"v"));  // no section, nothing written
}

TEST_F(IniStore, AStoreNamedDotIniStaysAFileAndAnEmptyNameUsesTheProgramTitle) {
  // The .ini suffix keeps the store in file mode even when registry mode is asked for, and the
  // suffix is dropped from the registry path.
  RI_app named(L"x.ini");
  named.SetRegistryMode(true);
  EXPECT_FALSE(named.RegistryMode());
  EXPECT_EQ(named.IniPath(), tree_.Root() + L"\\Temp\\Fennic\\_setting\\x.ini");
  EXPECT_EQ(named.RegistryPath(), L"Software\\Fennic\\x");
  // An empty name falls back to the program title: the file lands in the same folder, ends in .ini
  // and has no .exe in its name.
  RI_app unnamed(L"");
  const std::wstring ini = unnamed.IniPath();
  EXPECT_EQ(ini.substr(0, ini.rfind(L'\\')), tree_.Root() + L"\\Temp\\Fennic\\_setting");
  EXPECT_EQ(ini.substr(ini.size() - 4), L".ini");
  EXPECT_EQ(ini.find(L".exe"), std::wstring::npos);
}

TEST_F(IniStore, NumbersTooLargeForTheirTypeReadAsItsLargest) {
  RI_env store(L"Tool");
  struct Case {
    const wchar_t* text;
    uint32_t number;
    uint64_t number64;
  };
  // Each row gives the text, the 32-bit result and the 64-bit result. A value past a type's
  // largest saturates to that largest: 4294967296 gives 4294967295 for 32 bits but itself for 64,
  // and letters after the digits do not prevent the saturation.
  const Case cases[] = {
      {L"4294967295", 4294967295u, 4294967295u},
      {L"4294967296", 4294967295u, 4294967296u},
      {L"99999999999", 4294967295u, 99999999999u},
      {L"18446744073709551615", 4294967295u, 18446744073709551615u},
      {L"18446744073709551616", 4294967295u, 18446744073709551615u},
      {L"999999999999999999999999x", 4294967295u, 18446744073709551615u},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(store.SetText(L"g", L"n", c.text));
    EXPECT_EQ(store.GetNumber(std::wstring(L"g"), std::wstring(L"n"), 7), c.number) << c.text;
    EXPECT_EQ(store.GetNumber64(std::wstring(L"g"), std::wstring(L"n"), uint64_t{7}), c.number64) << c.text;
  }
}

TEST_F(IniStore, AWriteToAFileAnotherProgramHoldsIsReportedOnceAndRefused) {
  RI_env store(L"Tool");
  ASSERT_TRUE(store.SetText(L"g", L"k", L"before"));
  // Share mode 0 opens the INI exclusively, so the store's write cannot reach the file while held
  // is open.
  HANDLE held = ::CreateFileW(ToolIni().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // stderr is captured around the write alone, so only its report gets counted.
  testing::internal::CaptureStderr();
  const bool written = store.SetText(L"g", L"k", L"after");
  const std::string errors = testing::internal::GetCapturedStderr();
  ::CloseHandle(held);
  EXPECT_FALSE(written);
  // rfind at position 0 checks that the report starts with the call name, the section and the key.
  EXPECT_EQ(errors.rfind("::WritePrivateProfileString g k ", 0), 0u) << errors;
  // Exactly one newline means the failure produced a single report line.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_EQ(store.GetText(L"g", L"k", L""), L"before");
}

// Registry mode under a private key standing for the current user.
TEST(RegistryStore, FollowsTheApplicationsRegistryKeyButNotForADotIniName) {
  // SettingsEnv gives a private user root; the mode then depends only on the application object
  // and the store name.
  testing_support::SettingsEnv env;
  EXPECT_FALSE(RI_env(L"Tool").RegistryMode());  // no application object
  testing_support::TestApp app;
  EXPECT_FALSE(RI_env(L"Tool").RegistryMode());  // one that names no key
  // Once the application names a registry key, the same store name switches to the registry, while
  // a name ending in .INI in capitals still stays a file.
  app.SetRegistryKey(L"Vendor");
  EXPECT_TRUE(RI_env(L"Tool").RegistryMode());
  EXPECT_FALSE(RI_env(L"Tool.INI").RegistryMode());
}

TEST(RegistryStore, ValuesOfTheirOwnTypeAndDefaultsForOthers) {
  testing_support::SettingsEnv env;
  const HKEY root = env.UserRoot();
  RI_env store(L"Tool");
  // Registry mode is forced here, since no application object is made.
  ASSERT_TRUE(store.SetRegistryMode(true));
  ASSERT_TRUE(store.RegistryMode());
  ASSERT_TRUE(store.SetNumber(std::wstring(L"IR_update"), std::wstring(L"update count"), 5));
  ASSERT_TRUE(store.SetNumber64(std::wstring(L"IR_update"), std::wstring(L"big"), uint64_t{1} << 40));
  ASSERT_TRUE(store.SetText(L"IR_update", L"server_name", L"127.0.0.1:8080"));
  EXPECT_EQ(store.GetNumber(std::wstring(L"IR_update"), std::wstring(L"update count"), 3), 5u);
  EXPECT_EQ(store.GetNumber64(std::wstring(L"IR_update"), std::wstring(L"big"), uint64_t{0}), uint64_t{1} << 40);
  EXPECT_EQ(store.GetText(L"IR_update", L"server_name", L""), L"127.0.0.1:8080");
  ASSERT_TRUE(store.SetText(L"IR_update", L"server_name", nullptr));
  EXPECT_EQ(store.GetText(L"IR_update", L"server_name", L"gone"), L"gone");
  // A null value name deletes the whole group key, so the read-only open below finds nothing.
  ASSERT_TRUE(store.SetText(L"IR_update", nullptr, nullptr));
  EXPECT_FALSE(Key(root, L"Software\\Fennic\\Tool\\IR_update", false));
}

// Damaged and missing values give the default, with the line that says why.
TEST(RegistryStore, DamagedValuesGiveTheDefaultAndTheirErrorLine) {
  testing_support::SettingsEnv env;
  {
    // The block scope closes this handle before the store opens the same path.
    const win::RegKey group = Key(env.UserRoot(), L"Software\\Fennic\\Tool\\g");
    ASSERT_TRUE(group);
    const BYTE two[2] = {1, 1}, four[4] = {1, 1, 1, 1};
    // Two bytes under REG_DWORD and four under REG_QWORD: the types are right but the sizes are
    // wrong.
    ASSERT_EQ(::RegSetValueExW(group.get(), L"shortDword", 0, REG_DWORD, two, 2), ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExW(group.get(), L"shortQword", 0, REG_QWORD, four, 4), ERROR_SUCCESS);
    // Four bytes hold L"t" with its terminator.
    ASSERT_EQ(::RegSetValueExW(group.get(), L"text", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"t"), 4), ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExW(group.get(), L"number", 0, REG_DWORD, four, 4), ERROR_SUCCESS);
    // The child key makes the deletion of g fail in the last case.
    ASSERT_TRUE(Key(env.UserRoot(), L"Software\\Fennic\\Tool\\g\\child"));
  }

  RI_env store(L"Tool");
  store.SetRegistryMode(true);
  const std::wstring g = L"g";
  const std::string path = "Software\\Fennic\\Tool\\g";
  struct Case {
    const char* label;
    std::function<bool()> call;  // true when the result is the default (or the refusal)
    std::string line;
  };
  // A wrong-size value of the right type gives the default and prints no line, while a missing or
  // mistyped value prints one line naming the path and the value. The two failed deletes name only
  // the value or the group.
  const Case cases[] = {
      {"short DWORD", [&] { return store.GetNumber(g, std::wstring(L"shortDword"), 7) == 7u; }, ""},
      {"short QWORD", [&] { return store.GetNumber64(g, std::wstring(L"shortQword"), uint64_t{7}) == 7u; }, ""},
      {"missing", [&] { return store.GetNumber(g, std::wstring(L"none"), 7) == 7u; }, "REG_get error " + path + " none\n"},
      {"text as number", [&] { return store.GetNumber(g, std::wstring(L"text"), 7) == 7u; },
       "REG_get != REG_DWORD " + path + " text\n"},
      {"number as 64", [&] { return store.GetNumber64(g, std::wstring(L"number"), uint64_t{7}) == 7u; },
       "REG_get != REG_QWORD " + path + " number\n"},
      {"number as text", [&] { return store.GetText(L"g", L"number", L"d") == L"d"; },
       "REG_get != REG_SZ " + path + " number\n"},
      {"missing value deleted", [&] { return !store.SetText(L"g", L"none", nullptr); }, "delete_value error none\n"},
      {"group with a sub-key deleted", [&] { return !store.SetText(L"g", nullptr, nullptr); }, "delete_key error g\n"},
  };
  // Each call's stderr is captured on its own, so every expected line is compared with exactly
  // what that call printed.
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    const bool defaulted = c.call();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(defaulted) << c.label;
    EXPECT_EQ(errors, c.line) << c.label;
  }
}

}  // namespace
