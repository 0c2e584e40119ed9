// Security descriptors for the tests that stand in for the platform's answer about a file's
// owner and access list (Wine keeps no access lists).
#pragma once

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

#include "settings/shared_trust.h"

namespace testing_support {

// The self-relative descriptor an SDDL text describes.
inline FileDescriptor FromSddl(const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ULONG size = 0;
  FileDescriptor answer;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, &size)) {
    ADD_FAILURE() << "the case's descriptor does not parse: " << testing::PrintToString(std::wstring(sddl));
    return answer;
  }
  const BYTE* first = static_cast<const BYTE*>(descriptor);
  answer.bytes.assign(first, first + size);
  ::LocalFree(descriptor);
  return answer;
}

// What the platform answers when it cannot give the descriptor.
inline FileDescriptor Failing(DWORD error) { return FileDescriptor{error, {}}; }

}  // namespace testing_support
