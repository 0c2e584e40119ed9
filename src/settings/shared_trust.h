// Whether a settings file in the shared documents folder may supply a value that chooses what
// runs or what address opens for this user. Every local user can write that folder on a
// default system, so such a value is taken from a shared file only when no user but the
// administrators can have written the file; otherwise it comes from the user's own store.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

enum class SharedFileTrust {
  kTrusted,           // owned by the administrators, the system or the installer, and only they may write it
  kMissing,           // there is no such file
  kForeignOwner,      // owned by anybody else: an owner may always grant itself the right to write
  kWritableByOthers,  // its access list lets somebody else write it (or it has no access list)
  kUnreadable,        // its owner and access list cannot be read
};

// The decision on a file's owner and access list.
[[nodiscard]] SharedFileTrust JudgeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor);

// A file's owner and access list as a self-relative descriptor, or the error that kept them.
struct FileDescriptor {
  DWORD error = 0;
  std::vector<BYTE> bytes;
};
using DescriptorReader = std::function<FileDescriptor(const std::wstring& path)>;
// Tests answer for the platform (Wine keeps no access lists); an empty reader gives the
// platform's answer back. Returns the reader it replaces.
DescriptorReader SetDescriptorReader(DescriptorReader reader);

// The decision for a file, through the reader.
[[nodiscard]] SharedFileTrust JudgeSharedFile(const std::wstring& path);
// Words for the trace line.
[[nodiscard]] const wchar_t* TrustReason(SharedFileTrust trust);
// True only for a trusted file. A file that exists but is passed over leaves one trace line per
// run naming it and saying why.
bool SharedFileTrusted(const std::wstring& path);
