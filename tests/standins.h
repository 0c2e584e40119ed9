// Puts the tests' stand-ins for "where" and "fc" first on this process's search path (and so
// on that of every program it starts) for the life of one object.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>

namespace testing_support {

class StandinsOnPath {
 public:
  StandinsOnPath() {
    DWORD size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
    old_.resize(size);
    old_.resize(::GetEnvironmentVariableW(L"PATH", old_.data(), size));
    ::SetEnvironmentVariableW(L"PATH", (Folder() + L";" + old_).c_str());
  }
  ~StandinsOnPath() { ::SetEnvironmentVariableW(L"PATH", old_.c_str()); }
  StandinsOnPath(const StandinsOnPath&) = delete;
  StandinsOnPath& operator=(const StandinsOnPath&) = delete;

  // The folder of the stand-ins (KELPA_STANDINS, set by the test runner).
  static std::wstring Folder() {
    const wchar_t* folder = _wgetenv(L"KELPA_STANDINS");
    return folder ? folder : L"";
  }

 private:
  std::wstring old_;
};

}  // namespace testing_support
