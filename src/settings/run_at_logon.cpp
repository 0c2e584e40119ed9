/*
 * Builds the command line for the per-user Run value and uses it both to write that value and to
 * check whether the stored value already starts this program. Reads and writes go through
 * RegAccess under CurrentUserRoot; only removal opens the key directly.
 */
#include "settings/run_at_logon.h"

#include <windows.h>

#include "settings/reg_access.h"
#include "util/system.h"

// For C:\Tools\k.exe this gives "C:\Tools\k.exe" in quotes, then a space and the resident switch.
std::wstring RunAtLogonCommand(const std::wstring& program) {
  return L"\"" + program + L"\" " + kResidentSwitch;
}

// A missing value reads as empty, which never matches.
bool RunsAtLogon(const std::wstring& program) {
  RegAccess reg;
  const std::wstring command = reg.GetString(CurrentUserRoot(), kRunKeyPath, kRunValueName, L"");
  const std::wstring ours = RunAtLogonCommand(program);
  // The lengths must match before CompareStringOrdinal, whose TRUE argument ignores letter case.
  return command.size() == ours.size() &&
         ::CompareStringOrdinal(command.c_str(), static_cast<int>(command.size()), ours.c_str(),
                                static_cast<int>(ours.size()), TRUE) == CSTR_EQUAL;
}

bool SetRunAtLogon(const std::wstring& program, bool on) {
  if (on) {
    RegAccess reg;
    return reg.SetString(CurrentUserRoot(), kRunKeyPath, kRunValueName, RunAtLogonCommand(program).c_str());
  }
  HKEY key = nullptr;
  // Removal needs only KEY_SET_VALUE; a missing Run key means there is nothing to remove.
  LONG r = ::RegOpenKeyExW(CurrentUserRoot(), kRunKeyPath, 0, KEY_SET_VALUE, &key);
  if (r == ERROR_FILE_NOT_FOUND) return true;
  if (r != ERROR_SUCCESS) return false;
  r = ::RegDeleteValueW(key, kRunValueName);
  ::RegCloseKey(key);
  return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
}
