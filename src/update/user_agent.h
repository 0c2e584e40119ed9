// The text the program names itself with to the server: its recorded name, the Windows
// version, its own version, the build, the display scale and the user's login name.
#pragma once

#include <string>

// u_agent: the user-agent text described above, sent with the downloads of the update check.
// Built on the first call of the process and then kept unchanged.
[[nodiscard]] std::wstring u_agent();

// The product version of the running Windows, in dots ("10.0.19041.1").
[[nodiscard]] std::wstring WindowsVersion();
// "Windows NT " + short number + " (" + version + ")".
[[nodiscard]] std::wstring WindowsDescription();
[[nodiscard]] std::wstring WindowsDescriptionOf(const std::wstring& version);
// "(new name)" when the program file was renamed, then " Ver." + version + " ".
[[nodiscard]] std::wstring ProgramVersionDescription();
[[nodiscard]] std::wstring TargetDescription();
[[nodiscard]] std::wstring FrameworkDescription();
[[nodiscard]] std::wstring CompilerDescription();
// Empty at 96 dots per inch, else "  DPI " + percent + "%".
[[nodiscard]] std::wstring ScaleDescription();
[[nodiscard]] std::wstring ScaleDescriptionFor(int dpi);
// Six decimals; scientific notation beyond 1e50.
[[nodiscard]] std::wstring FormatFixed(double value);
