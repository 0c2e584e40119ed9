// A registry key of the test's own, HKCU\Software\KelpaTests\<unique>, deleted with everything
// below it afterwards.
#pragma once

#include <windows.h>

#include <string>

namespace testing_support {

class PrivateKey {
 public:
  PrivateKey() {
    static int counter = 0;
    path_ = L"Software\\KelpaTests\\" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
            std::to_wstring(counter++) + L"-" + std::to_wstring(::GetTickCount());
    ::RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
  }
  ~PrivateKey() {
    if (key_) ::RegCloseKey(key_);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\KelpaTests");  // only when no other test uses it
  }
  PrivateKey(const PrivateKey&) = delete;
  PrivateKey& operator=(const PrivateKey&) = delete;
  [[nodiscard]] HKEY Get() const { return key_; }
  // Below HKEY_CURRENT_USER.
  [[nodiscard]] const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
  HKEY key_ = nullptr;
};

// Whether the key can be opened for reading below root.
inline bool KeyExists(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  ::RegCloseKey(key);
  return true;
}

}  // namespace testing_support
