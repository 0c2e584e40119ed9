// Where settings live: the per-program settings file and the tool settings folder below the
// shared documents folder, and the settings base folder of profiles named without a folder,
// which follows the maker's registry keys under the current user.
#pragma once

#include <cstdio>
#include <string>

namespace win {
class App;
}

// Whether settings live in the registry: the application object names a registry key. The
// profile, the registry-or-INI store and the placement clean-up all ask this one question.
[[nodiscard]] bool SettingsInRegistry();
// The root below which settings live: the common documents folder, or, when the shell
// cannot tell it, the program's own folder, so that no settings path is ever relative to
// whatever folder is current.
[[nodiscard]] std::wstring SettingsRoot(const std::wstring& commonDocuments);

[[nodiscard]] std::wstring GetToolName();
// CD\Temp\Fennic\_setting, made when missing.
std::wstring GetToolSettingsFolder();
// The tool settings folder, a backslash and the recorded program title with ".ini".
std::wstring GetAppSettingsFile();
// The record of what the current user opens, beside the per-program settings file: its title,
// ".", the user's login name and ".use.txt".
std::wstring GetUseRecordFile();
// "Software\Fennic".
[[nodiscard]] std::wstring GetToolRegistryBase();
// CD\Brenmor\ORBA\_Setting when it exists, else CD\Temp\Brenmor\ORBA\_Setting (made when
// missing and removed at exit, with its empty parents, when it is still empty then).
std::wstring GetDefaultSettingsFolder();
[[nodiscard]] std::wstring GetSettingsSubPath();
// "Sallowby\ORBA" where the maker's older product asks for it, else "Brenmor\ORBA".
std::wstring GetMakerBase();
// The registry base, worked out once per process; records it as "RegKey_Base は".
std::wstring GetRegistryBase();
// The settings base folder in effect ("IniFullBase" overrides it); records it as
// "IniFullBase は".
std::wstring GetIniBaseFolder();

// Without leading and trailing '\' and '/'.
[[nodiscard]] std::wstring TrimSeparators(const std::wstring& text);
// The two trimmed texts with one backslash between them when both are non-empty.
[[nodiscard]] std::wstring JoinPath(const std::wstring& a, const std::wstring& b);

// The first step of start-up: the application's profile becomes the per-program settings
// file. When that changes the name, "org=" and "new=" lines go to `out`. True when changed.
bool NameAppSettingsFile(win::App& app, std::FILE* out = stdout);
