// Starting with Windows: the per-user Run value that starts the program resident at logon.
#pragma once

#include <string>

// Below the current user's root (CurrentUserRoot, which tests replace).
inline constexpr wchar_t kRunKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kRunValueName[] = L"Kelpa menu";
// The switch that starts the program resident.
inline constexpr wchar_t kResidentSwitch[] = L"/resident";

// The program's path in double quotes, so that blanks in it do not split it, then the switch.
[[nodiscard]] std::wstring RunAtLogonCommand(const std::wstring& program);
// True when the value starts this program file (the same path, letter case aside).
[[nodiscard]] bool RunsAtLogon(const std::wstring& program);
// Writes the value for this program file, or removes it; true when the registry took it (a
// removal of a missing value is no failure).
bool SetRunAtLogon(const std::wstring& program, bool on);
