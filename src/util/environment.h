// What the program asks of its surroundings: the temporary folder, its own file, the
// user's login name and the local time as text. None of these fails towards its caller.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

// The temporary folder: the system's (in long form, with its trailing backslash), unless
// that lies under a Windows folder; then or when there is none, fall-backs without one.
[[nodiscard]] std::wstring GetTempFolder();
// The system's answer behind GetTempFolder (GetTempPathW); tests put their own in place.
using TempPathSource = std::function<std::wstring()>;
TempPathSource SetTempPathSource(TempPathSource source);

// get_arv: the program's own path (what argv[0] names), or that of another loaded module.
// The full path of a module's file (null: the program file), completed from the command
// line when the system names none.
[[nodiscard]] std::wstring get_arv(HMODULE module = nullptr);
[[nodiscard]] std::wstring GetUserLoginName();
// The local time of a moment (seconds since 1970) formatted with wcsftime; empty on failure.
[[nodiscard]] std::wstring FormatTime(int64_t seconds, const std::wstring& format);
// FormatTime of the present moment.
[[nodiscard]] std::wstring FormatNow(const std::wstring& format);
