#include "settings/ri_store.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "scoped_override.h"
#include "temp_tree.h"
#include "util/system.h"

namespace {

using testing_support::FreshProcessState;
using testing_support::ScopedOverride;
using testing_support::TempTree;

std::string Bytes(const std::wstring& path) {
  std::string bytes;
  if (FILE* f = _wfopen(path.c_str(), L"rb")) {
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) bytes.append(block, got);
    std::fclose(f);
  }
  return bytes;
}

// The common documents folder (the settings root) is a private folder of the test.
class IniStore : public ::testing::Test {
 protected:
  std::wstring ToolIni() const { return tree_.Root() + L"\\Temp\\Fennic\\_setting\\Tool.ini"; }

  TempTree tree_;
  ScopedOverride<std::wstring> docs_{SetCommonDocumentsOverride, tree_.Root()};
  FreshProcessState fresh_;
};

TEST_F(IniStore, ToolIsToolIniInTheToolSettingsFolder) {
  RI_env store(L"Tool");
  EXPECT_FALSE(store.RegistryMode());
  EXPECT_EQ(store.IniPath(), ToolIni());
  EXPECT_EQ(store.RegistryPath(), L"Software\\Fennic\\Tool");
  EXPECT_EQ(store.GetNumber(std::wstring(L"IR_update"), std::wstring(L"update count"), 3), 3u);
  EXPECT_FALSE(store.OpenGroup(L"IR_update"));
  ASSERT_TRUE(store.SetNumber(std::wstring(L"IR_update"), std::wstring(L"update count"), 4));
  EXPECT_EQ(Bytes(ToolIni()), "[IR_update]\r\nupdate count=4\r\n");
  EXPECT_EQ(RI_env(L"Tool").GetNumber(std::wstring(L"IR_update"), std::wstring(L"update count"), 3), 4u);
}

TEST_F(IniStore, NumbersAreUnsignedDecimalTextsReadByTheirLeadingDigits) {
  RI_env store(L"Tool");
  ASSERT_TRUE(store.SetNumber(std::wstring(L"g"), std::wstring(L"max"), 4294967295u));
  ASSERT_TRUE(store.SetNumber(std::wstring(L"g"), std::wstring(L"minus"), -1));
  ASSERT_TRUE(store.SetNumber64(std::wstring(L"g"), std::wstring(L"big"), uint64_t{18446744073709551615u}));
  ASSERT_TRUE(store.SetText(L"g", L"mixed", L"12abc"));
  ASSERT_TRUE(store.SetText(L"g", L"letters", L"abc"));
  EXPECT_EQ(store.GetText(L"g", L"max", L""), L"4294967295");
  EXPECT_EQ(store.GetText(L"g", L"minus", L""), L"4294967295");
  EXPECT_EQ(store.GetNumber64(std::wstring(L"g"), std::wstring(L"big"), uint64_t{0}), 18446744073709551615u);
  EXPECT_EQ(store.GetNumber(std::wstring(L"g"), std::wstring(L"mixed"), 7), 12u);
  EXPECT_EQ(store.GetNumber(std::wstring(L"g"), std::wstring(L"letters"), 7), 0u);
  EXPECT_EQ(store.GetNumber(std::wstring(L"g"), std::wstring(L"short"), int16_t{-2}), 4294967294u);
  EXPECT_EQ(store.GetText(L"g", L"none", L"fallback"), L"fallback");
}

TEST_F(IniStore, NoValueNameDeletesTheSectionAndNoTextTheValue) {
  RI_env store(L"Tool");
  ASSERT_TRUE(store.SetText(L"a", L"x", L"1"));
  ASSERT_TRUE(store.SetText(L"a", L"y", L"2"));
  ASSERT_TRUE(store.SetText(L"b", L"z", L"3"));
  ASSERT_TRUE(store.SetText(L"a", L"y", nullptr));
  EXPECT_EQ(store.GetText(L"a", L"y", L"gone"), L"gone");
  EXPECT_EQ(store.GetText(L"a", L"x", L""), L"1");
  ASSERT_TRUE(store.SetText(L"a", L"", L"ignored"));
  EXPECT_EQ(store.GetText(L"a", L"x", L"gone"), L"gone");
  EXPECT_EQ(store.GetText(L"b", L"z", L""), L"3");
  EXPECT_FALSE(store.SetText(L"", L"k", L"v"));  // no section, nothing written
}

TEST_F(IniStore, AStoreNamedDotIniStaysAFileAndAnEmptyNameUsesTheProgramTitle) {
  RI_app named(L"x.ini");
  named.SetRegistryMode(true);
  EXPECT_FALSE(named.RegistryMode());
  EXPECT_EQ(named.IniPath(), tree_.Root() + L"\\Temp\\Fennic\\_setting\\x.ini");
  EXPECT_EQ(named.RegistryPath(), L"Software\\Fennic\\x");
  RI_app unnamed(L"");
  const std::wstring ini = unnamed.IniPath();
  EXPECT_EQ(ini.substr(0, ini.rfind(L'\\')), tree_.Root() + L"\\Temp\\Fennic\\_setting");
  EXPECT_EQ(ini.substr(ini.size() - 4), L".ini");
  EXPECT_EQ(ini.find(L".exe"), std::wstring::npos);
}

// Registry mode, switched on by hand, under a private key standing for the current user.
TEST(RegistryStore, ValuesOfTheirOwnTypeAndDefaultsForOthers) {
  TempTree tree;
  ScopedOverride<std::wstring> docs{SetCommonDocumentsOverride, tree.Root()};
  const std::wstring name = L"Software\\KelpaTest\\ri_" + std::to_wstring(::GetCurrentProcessId());
  HKEY root = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr),
            ERROR_SUCCESS);
  {
    ScopedOverride<HKEY> user{SetCurrentUserRoot, root};
    RI_env store(L"Tool");
    ASSERT_TRUE(store.SetRegistryMode(true));
    ASSERT_TRUE(store.RegistryMode());
    ASSERT_TRUE(store.SetNumber(std::wstring(L"IR_update"), std::wstring(L"update count"), 5));
    ASSERT_TRUE(store.SetNumber64(std::wstring(L"IR_update"), std::wstring(L"big"), uint64_t{1} << 40));
    ASSERT_TRUE(store.SetText(L"IR_update", L"server_name", L"127.0.0.1:8080"));
    EXPECT_EQ(store.GetNumber(std::wstring(L"IR_update"), std::wstring(L"update count"), 3), 5u);
    EXPECT_EQ(store.GetNumber64(std::wstring(L"IR_update"), std::wstring(L"big"), uint64_t{0}), uint64_t{1} << 40);
    EXPECT_EQ(store.GetText(L"IR_update", L"server_name", L""), L"127.0.0.1:8080");
    // Another type than asked for, or no value: the default.
    EXPECT_EQ(store.GetNumber(std::wstring(L"IR_update"), std::wstring(L"server_name"), 3), 3u);
    EXPECT_EQ(store.GetText(L"IR_update", L"update count", L"d"), L"d");
    EXPECT_EQ(store.GetNumber(std::wstring(L"IR_update"), std::wstring(L"missing"), 9), 9u);
    ASSERT_TRUE(store.SetText(L"IR_update", L"server_name", nullptr));
    EXPECT_EQ(store.GetText(L"IR_update", L"server_name", L"gone"), L"gone");
    ASSERT_TRUE(store.SetText(L"IR_update", nullptr, nullptr));
    HKEY group = nullptr;
    EXPECT_NE(::RegOpenKeyExW(root, L"Software\\Fennic\\Tool\\IR_update", 0, KEY_READ, &group), ERROR_SUCCESS);
    if (group) ::RegCloseKey(group);
  }
  ::RegCloseKey(root);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, name.c_str());
}

}  // namespace
