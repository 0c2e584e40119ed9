// The process's current folder set for a scope and put back however the scope ends, so that a
// failed assertion leaves no later case in the wrong folder.
#pragma once

#include <windows.h>

#include <string>

namespace testing_support {

class CurrentFolder {
 public:
  explicit CurrentFolder(const std::wstring& folder) {
    wchar_t old[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, old);
    old_ = old;
    ok_ = ::SetCurrentDirectoryW(folder.c_str()) != 0;
  }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;
  ~CurrentFolder() { ::SetCurrentDirectoryW(old_.c_str()); }
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  std::wstring old_;
  bool ok_ = false;
};

}  // namespace testing_support
