/*
 * Checks two test hooks. GetSpecialFolder answers the common documents folder from
 * SetCommonDocumentsOverride while other folders still come from the shell. CurrentUserRoot
 * returns HKEY_CURRENT_USER unless SetCurrentUserRoot puts another key in place. Both hooks are
 * set through ScopedOverride, and each test reads the value before, inside and after the scopes to
 * see that every scope puts the previous value back.
 */
#include "util/system.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>

#include "private_key.h"
#include "scoped_override.h"
#include "temp_tree.h"
#include "win/handles.h"

namespace {

using testing_support::ScopedOverride;

// Asks the shell directly, past any override. The result of SHGetFolderPathW is ignored, so a
// failed call leaves the zeroed buffer and gives an empty string, which the caller asserts
// against.
std::wstring ShellCommonDocuments() {
  wchar_t buf[MAX_PATH]{};
  ::SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, buf);
  return buf;
}

TEST(CommonDocumentsOverride, IsAnsweredForTheCommonDocumentsOnlyAndPutBack) {
  testing_support::TempTree tree;
  const std::wstring folder = tree.Folder(L"documents");
  const std::wstring shell = ShellCommonDocuments();
  ASSERT_FALSE(shell.empty());
  // Read before any override, so it shows that the override leaves other folder ids untouched.
  const std::wstring desktop = GetSpecialFolder(CSIDL_DESKTOPDIRECTORY);
  {
    ScopedOverride<std::wstring> docs(&SetCommonDocumentsOverride, folder);
    EXPECT_EQ(GetSpecialFolder(CSIDL_COMMON_DOCUMENTS), folder);
    // CSIDL_FLAG_CREATE ORed into the id must still reach the override, so the flag bits cannot
    // decide the lookup.
    EXPECT_EQ(GetSpecialFolder(CSIDL_COMMON_DOCUMENTS | CSIDL_FLAG_CREATE), folder);
    EXPECT_EQ(GetSpecialFolder(CSIDL_DESKTOPDIRECTORY), desktop);
    {
      ScopedOverride<std::wstring> inner(&SetCommonDocumentsOverride, folder + L"inner\\");
      EXPECT_EQ(GetSpecialFolder(CSIDL_COMMON_DOCUMENTS), folder + L"inner\\");
    }
    EXPECT_EQ(GetSpecialFolder(CSIDL_COMMON_DOCUMENTS), folder);
  }
  // After the outer scope the shell's own path comes back, not the last override.
  EXPECT_EQ(GetSpecialFolder(CSIDL_COMMON_DOCUMENTS), shell);
}

TEST(CurrentUserRoot, IsTheUsersKeyUnlessATestPutsItsOwnInPlace) {
  EXPECT_EQ(CurrentUserRoot(), HKEY_CURRENT_USER);
  // A private key of this test: what is written below the root lands there, not in the user's.
  testing_support::PrivateKey privateKey;
  ASSERT_NE(privateKey.Get(), nullptr);
  {
    ScopedOverride<HKEY> root(&SetCurrentUserRoot, privateKey.Get());
    EXPECT_EQ(CurrentUserRoot(), privateKey.Get());
    HKEY sub = nullptr;
    // Written through CurrentUserRoot(), so the key lands below the private key.
    ASSERT_EQ(::RegCreateKeyExW(CurrentUserRoot(), L"Probe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(sub);
  }
  EXPECT_EQ(CurrentUserRoot(), HKEY_CURRENT_USER);
  HKEY probe = nullptr;
  // Probe is expected at the private key's path below HKEY_CURRENT_USER, proving the write inside
  // the scope went through the override.
  EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, (privateKey.Path() + L"\\Probe").c_str(), 0, KEY_READ, &probe),
            ERROR_SUCCESS);
  if (probe) ::RegCloseKey(probe);
}

}  // namespace
