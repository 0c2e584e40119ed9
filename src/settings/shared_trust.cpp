/*
 * Decides whether a file's owner and access list let only administrative accounts write it.
 * JudgeSharedFile reads the descriptor, either from the platform or from a reader set by tests,
 * checks that its bytes are well formed, and then hands them to JudgeSecurityDescriptor.
 * SharedFileTrusted turns that decision into a yes or no and traces each passed-over path once.
 * One process-wide TrustState, guarded by its mutex, holds the reader and the set of paths already
 * reported.
 */
#include "settings/shared_trust.h"

#include <sddl.h>

#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "diag/trace.h"
#include "win/seams.h"

namespace {

// Rights that change what the file says or who may change it. Deleting it is not among them:
// whatever takes its place belongs to whoever made it and is judged afresh.
constexpr ACCESS_MASK kWriteRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// NT SERVICE\TrustedInstaller, which owns the system's own files.
constexpr wchar_t kTrustedInstaller[] = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// A SID held by value in its own bytes; an empty buffer means it could not be built and matches
// nothing.
class Sid {
 public:
  explicit Sid(WELL_KNOWN_SID_TYPE type) {
    // Starts at the largest SID size, which CreateWellKnownSid then overwrites with the real
    // length.
    DWORD size = SECURITY_MAX_SID_SIZE;
    bytes_.resize(size);
    if (!::CreateWellKnownSid(type, nullptr, bytes_.data(), &size)) bytes_.clear();
  }
  // Copies the converted SID and frees the LocalAlloc'd original; if conversion fails, bytes_
  // stays empty.
  explicit Sid(const wchar_t* text) {
    PSID sid = nullptr;
    if (::ConvertStringSidToSidW(text, &sid)) {
      const BYTE* first = static_cast<const BYTE*>(sid);
      bytes_.assign(first, first + ::GetLengthSid(sid));
      ::LocalFree(sid);
    }
  }
  [[nodiscard]] bool Is(PSID other) const {
    // The const_cast is there because EqualSid takes non-const pointers; the bytes are not
    // changed.
    return !bytes_.empty() && other && ::IsValidSid(other) && ::EqualSid(const_cast<BYTE*>(bytes_.data()), other);
  }

 private:
  std::vector<BYTE> bytes_;
};

// The accounts that may own and write a file that chooses what runs for every user.
bool IsAdministrative(PSID sid) {
  // Function-local statics, built once on first use.
  static const Sid administrators(WinBuiltinAdministratorsSid);
  static const Sid system(WinLocalSystemSid);
  static const Sid installer(kTrustedInstaller);
  return administrators.Is(sid) || system.Is(sid) || installer.Is(sid);
}

FileDescriptor PlatformDescriptor(const std::wstring& path) {
  // The first call, with no buffer, only asks for the size needed.
  constexpr SECURITY_INFORMATION kWanted = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  FileDescriptor answer;
  DWORD needed = 0;
  ::GetFileSecurityW(path.c_str(), kWanted, nullptr, 0, &needed);
  if (needed == 0) {
    answer.error = ::GetLastError();
    // A failure that reports no error still counts as unreadable rather than missing.
    if (answer.error == ERROR_SUCCESS) answer.error = ERROR_INVALID_DATA;
    return answer;
  }
  answer.bytes.resize(needed);
  if (!::GetFileSecurityW(path.c_str(), kWanted, answer.bytes.data(), needed, &needed)) {
    answer.error = ::GetLastError();
    answer.bytes.clear();
  }
  return answer;
}

// A self-relative descriptor whose owner and access list lie wholly inside its bytes: the judge
// then reads nothing beyond them, whoever supplied them.
bool WellFormed(const std::vector<BYTE>& bytes) {
  // The header must fit, be self-relative, and carry the known revision.
  if (bytes.size() < sizeof(SECURITY_DESCRIPTOR_RELATIVE)) return false;
  SECURITY_DESCRIPTOR_RELATIVE head{};
  std::memcpy(&head, bytes.data(), sizeof head);
  if (head.Revision != SECURITY_DESCRIPTOR_REVISION || (head.Control & SE_SELF_RELATIVE) == 0) return false;
  const size_t size = bytes.size();
  if (head.Owner != 0) {
    // The 8 bytes are the SID header and each sub-authority adds 4: an owner at offset 20 with 2
    // sub-authorities needs at least 36 bytes.
    if (head.Owner > size - 8) return false;
    const auto* sid = reinterpret_cast<const SID*>(bytes.data() + head.Owner);
    if (sid->Revision != SID_REVISION || head.Owner + 8 + 4 * size_t{sid->SubAuthorityCount} > size) return false;
  }
  if ((head.Control & SE_DACL_PRESENT) && head.Dacl != 0) {
    // The ACL header must lie inside the bytes and its stated size must fit between it and the
    // end.
    if (head.Dacl > size - sizeof(ACL)) return false;
    ACL acl{};
    std::memcpy(&acl, bytes.data() + head.Dacl, sizeof acl);
    if (head.Dacl + size_t{acl.AclSize} > size || acl.AclSize < sizeof(ACL)) return false;
  }
  return true;
}

// The lock guards both the reader and the set of reported paths.
struct TrustState {
  std::mutex lock;
  DescriptorReader reader;
  std::set<std::wstring> reported;
};

TrustState& State() {
  static TrustState state;
  // When the lambda handed to seams::ProcessState is invoked, it clears the reported paths under
  // the lock, so their trace lines can appear again.
  static seams::ProcessState reset([] {
    std::lock_guard<std::mutex> hold(state.lock);
    state.reported.clear();
  });
  return state;
}

}  // namespace

SharedFileTrust JudgeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor) {
  // The checks run in a fixed order: a valid descriptor, then an administrative owner, then a
  // present access list, then every entry that can grant a write.
  if (!descriptor || !::IsValidSecurityDescriptor(descriptor)) return SharedFileTrust::kUnreadable;
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted)) return SharedFileTrust::kUnreadable;
  if (!IsAdministrative(owner)) return SharedFileTrust::kForeignOwner;
  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) return SharedFileTrust::kUnreadable;
  // No access list at all lets everybody do anything.
  if (!present || !dacl) return SharedFileTrust::kWritableByOthers;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!::GetAce(dacl, i, &entry)) return SharedFileTrust::kUnreadable;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if (header->AceSize < sizeof(ACE_HEADER)) return SharedFileTrust::kUnreadable;
    // Entries only handed down to new files say nothing about this one.
    if (header->AceFlags & INHERIT_ONLY_ACE) continue;
    // Denials are left aside: without them the answer can only be stricter.
    if (header->AceType == ACCESS_DENIED_ACE_TYPE || header->AceType == ACCESS_DENIED_CALLBACK_ACE_TYPE ||
        header->AceType == SYSTEM_AUDIT_ACE_TYPE || header->AceType == SYSTEM_ALARM_ACE_TYPE)
      continue;
    // Any allowed-type entry other than the plain and callback kinds, such as an object entry, is
    // taken as granting write.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
      return SharedFileTrust::kWritableByOthers;  // a kind of grant this judge cannot read
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    if ((allowed->Mask & kWriteRights) == 0) continue;
    // SidStart is where the entry's SID begins inside the entry.
    if (!IsAdministrative(const_cast<DWORD*>(&allowed->SidStart))) return SharedFileTrust::kWritableByOthers;
  }
  return SharedFileTrust::kTrusted;
}

DescriptorReader SetDescriptorReader(DescriptorReader reader) {
  TrustState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  // Returns the previous reader so a test can put it back.
  return std::exchange(state.reader, std::move(reader));
}

SharedFileTrust JudgeSharedFile(const std::wstring& path) {
  DescriptorReader reader;
  {
    TrustState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    // The reader is copied under the lock and called outside it, so a slow reader holds nothing.
    reader = state.reader;
  }
  const FileDescriptor answer = reader ? reader(path) : PlatformDescriptor(path);
  if (answer.bytes.empty()) {
    // Only a not-found error on the file or its path counts as missing; any other failure is
    // unreadable.
    const bool gone = answer.error == ERROR_FILE_NOT_FOUND || answer.error == ERROR_PATH_NOT_FOUND;
    return gone ? SharedFileTrust::kMissing : SharedFileTrust::kUnreadable;
  }
  if (!WellFormed(answer.bytes)) return SharedFileTrust::kUnreadable;
  // A copy, because JudgeSecurityDescriptor takes a non-const pointer and the answer is const.
  std::vector<BYTE> bytes = answer.bytes;
  return JudgeSecurityDescriptor(bytes.data());
}

const wchar_t* TrustReason(SharedFileTrust trust) {
  switch (trust) {
    case SharedFileTrust::kTrusted: return L"only the administrators can write it";
    case SharedFileTrust::kMissing: return L"it does not exist";
    case SharedFileTrust::kForeignOwner: return L"it is not owned by the administrators";
    case SharedFileTrust::kWritableByOthers: return L"users other than the administrators can write it";
    case SharedFileTrust::kUnreadable: return L"its owner and access list cannot be read";
  }
  // Reached only for a value outside the enumeration.
  return L"";
}

bool SharedFileTrusted(const std::wstring& path) {
  const SharedFileTrust trust = JudgeSharedFile(path);
  if (trust == SharedFileTrust::kTrusted) return true;
  // A missing file falls back without a trace line.
  if (trust == SharedFileTrust::kMissing) return false;
  TrustState& state = State();
  bool first = false;
  {
    std::lock_guard<std::mutex> hold(state.lock);
    // insert gives true only the first time a path is seen, so each path is traced once until the
    // set is cleared.
    first = state.reported.insert(path).second;
  }
  if (first)
    Trace(L"Shared settings file passed over, " + std::wstring(TrustReason(trust)) +
          L"; the user's own settings are used instead: " + path);
  return false;
}
