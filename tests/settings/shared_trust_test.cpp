// Whether a shared settings file may choose what runs or opens for this user, decided on its
// owner and access list. Wine keeps no access lists, so the cases hand their descriptors in.
#include "settings/shared_trust.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "descriptors.h"
#include "scoped_override.h"
#include "settings_env.h"

namespace {

using testing_support::Failing;
using testing_support::FromSddl;
using testing_support::ScopedOverride;
using testing_support::SettingsEnv;
using testing_support::TraceWatch;



// Owned by the administrators, with no access list at all (which lets everybody in).
FileDescriptor WithoutAccessList() {
  // Assembled in absolute form because the owner and access-list setters write into that form; it
  // only points at the admins buffer, so that buffer must stay alive until the self-relative copy
  // below is made.
  SECURITY_DESCRIPTOR absolute{};
  ::InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION);
  BYTE admins[SECURITY_MAX_SID_SIZE];
  // SECURITY_MAX_SID_SIZE fits any SID; size goes in as the buffer length and comes back as the
  // length written.
  DWORD size = sizeof admins;
  ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size);
  ::SetSecurityDescriptorOwner(&absolute, admins, FALSE);
  ::SetSecurityDescriptorDacl(&absolute, TRUE, nullptr, FALSE);
  // With a null buffer the call fails on purpose and only reports the needed length; the second
  // call fills bytes sized to that length.
  DWORD length = 0;
  ::MakeSelfRelativeSD(&absolute, nullptr, &length);
  FileDescriptor answer;
  answer.bytes.resize(length);
  // On failure the case is marked failed, but the sized, zero-filled bytes are still returned and
  // judged.
  if (!::MakeSelfRelativeSD(&absolute, answer.bytes.data(), &length)) ADD_FAILURE() << "no self-relative descriptor";
  return answer;
}

// Spliced into the SDDL below twice, as the owner and as a full-access holder.
constexpr wchar_t kInstaller[] = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

TEST(SharedTrust, OnlyAFileThatNoUserButTheAdministratorsCanWriteIsTrusted) {
  const std::wstring installerOwned = std::wstring(L"O:") + kInstaller + L"D:(A;;FA;;;" + kInstaller + L")(A;;0x1200a9;;;BU)";
  // name labels a failing expectation, answer is what the reader returns for any path, and trust
  // is the expected verdict.
  struct Case {
    const char* name;
    FileDescriptor answer;
    SharedFileTrust trust;
  } const cases[] = {
      // Public Documents as a default system makes it: another user made it and users may change it.
      {"another user's, writable by users", FromSddl(L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1301bf;;;BU)"),
       SharedFileTrust::kForeignOwner},
      {"another user's, nobody else may write", FromSddl(L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;SY)(A;;FA;;;BA)"),
       SharedFileTrust::kForeignOwner},
      {"administrators' only", FromSddl(L"O:BAD:PAI(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)"), SharedFileTrust::kTrusted},
      {"system's, read by everyone", FromSddl(L"O:SYD:(A;;FA;;;SY)(A;;GR;;;WD)"), SharedFileTrust::kTrusted},
      {"the installer's", FromSddl(installerOwned.c_str()), SharedFileTrust::kTrusted},
      {"administrators', users may modify", FromSddl(L"O:BAD:(A;;FA;;;BA)(A;;0x1301bf;;;BU)"),
       SharedFileTrust::kWritableByOthers},
      {"administrators', interactive users may modify", FromSddl(L"O:BAD:(A;;FA;;;BA)(A;;0x1301bf;;;IU)"),
       SharedFileTrust::kWritableByOthers},
      {"administrators', everyone may write", FromSddl(L"O:BAD:(A;;FA;;;BA)(A;;GW;;;WD)"), SharedFileTrust::kWritableByOthers},
      {"administrators', authenticated users may append", FromSddl(L"O:BAD:(A;;FA;;;BA)(A;;0x4;;;AU)"),
       SharedFileTrust::kWritableByOthers},
      {"administrators', one user may change its access list", FromSddl(L"O:BAD:(A;;FA;;;BA)(A;;WD;;;S-1-5-21-1-2-3-1001)"),
       SharedFileTrust::kWritableByOthers},
      {"administrators', no access list at all", WithoutAccessList(), SharedFileTrust::kWritableByOthers},
      {"administrators', an empty access list", FromSddl(L"O:BAD:"), SharedFileTrust::kTrusted},
      // A grant handed down to new files only does not apply to this one.
      {"administrators', users' grant inherit-only", FromSddl(L"O:BAD:(A;;FA;;;BA)(A;OICIIO;FA;;;BU)"),
       SharedFileTrust::kTrusted},
      {"no file", Failing(ERROR_FILE_NOT_FOUND), SharedFileTrust::kMissing},
      {"no folder", Failing(ERROR_PATH_NOT_FOUND), SharedFileTrust::kMissing},
      {"descriptor denied", Failing(ERROR_ACCESS_DENIED), SharedFileTrust::kUnreadable},
      {"descriptor cut short", FileDescriptor{0, {1, 0, 0x04, 0x80, 20, 0, 0, 0}}, SharedFileTrust::kUnreadable},
      {"owner beyond the bytes", FileDescriptor{0, {1, 0, 0x04, 0x80, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
       SharedFileTrust::kUnreadable},
  };
  // The override is scoped to one iteration, so each case judges only its own answer.
  for (const Case& c : cases) {
    // The lambda ignores the path, so the path passed below is arbitrary.
    ScopedOverride<DescriptorReader> reader(SetDescriptorReader, [&](const std::wstring&) { return c.answer; });
    EXPECT_EQ(JudgeSharedFile(L"C:\\shared\\ORBA.ini"), c.trust) << c.name;
  }
}

TEST(SharedTrust, APassedOverFileIsTracedOncePerRunWithItsReason) {
  SettingsEnv env;
  TraceWatch trace(env);
  const std::wstring writable = env.Documents() + L"\\a\\Tool.ini", trusted = env.Documents() + L"\\b\\Tool.ini",
                     missing = env.Documents() + L"\\c\\Tool.ini";
  // The writable path gets the same SDDL the table above judges kWritableByOthers, the trusted one
  // an administrators' and system's file, and the missing one a not-found failure.
  ScopedOverride<DescriptorReader> reader(SetDescriptorReader, [&](const std::wstring& path) {
    if (path == trusted) return FromSddl(L"O:BAD:(A;;FA;;;BA)(A;;FA;;;SY)");
    if (path == missing) return Failing(ERROR_FILE_NOT_FOUND);
    return FromSddl(L"O:BAD:(A;;FA;;;BA)(A;;0x1301bf;;;BU)");
  });
  EXPECT_FALSE(SharedFileTrusted(writable));
  // Judging the same file again must not add a second trace line.
  EXPECT_FALSE(SharedFileTrusted(writable));
  EXPECT_TRUE(SharedFileTrusted(trusted));
  // A missing file is refused without a trace line, as the count of one below shows.
  EXPECT_FALSE(SharedFileTrusted(missing));
  const std::vector<std::wstring> lines = trace.New();
  // Exactly one line: the two writable judgements share it, and neither the trusted nor the
  // missing file adds one.
  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
  EXPECT_NE(lines[0].find(writable), std::wstring::npos);
  // The line has to carry both the path and the reason text for kWritableByOthers.
  EXPECT_NE(lines[0].find(TrustReason(SharedFileTrust::kWritableByOthers)), std::wstring::npos);
}

// What the platform itself answers: a file a user just made is that user's, never trusted.
TEST(SharedTrust, TheTestsOwnFileIsNotTrustedAndAMissingOneIsMissing) {
  // No reader override here, so the descriptor comes from the platform.
  SettingsEnv env;
  const std::wstring path = env.Documents() + L"\\ORBA.ini";
  testing_support::WriteBytes(path, "[App]\r\n");
  // Which other verdict comes back is left open; only trusted and missing are ruled out.
  EXPECT_NE(JudgeSharedFile(path), SharedFileTrust::kTrusted);
  EXPECT_NE(JudgeSharedFile(path), SharedFileTrust::kMissing);
  // none.ini is never written, so it must judge as missing.
  EXPECT_EQ(JudgeSharedFile(env.Documents() + L"\\none.ini"), SharedFileTrust::kMissing);
}

}  // namespace
