// The text forms of the typed settings, shared by the registry and the INI profile.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// "%d %d %d %d" and "%d %d", in double quotes (they always hold a space).
[[nodiscard]] std::wstring RectText(const RECT& r);
[[nodiscard]] std::wstring PointText(const POINT& p);
// "%09d %09d %09d %09d" and "%09d %09d": the plain keys of an INI profile.
[[nodiscard]] std::wstring RectPlainText(const RECT& r);
[[nodiscard]] std::wstring PointPlainText(const POINT& p);
// "%g": six significant digits.
[[nodiscard]] std::wstring ShortReal(double value);

[[nodiscard]] inline DWORD HighHalf(int64_t v) { return static_cast<DWORD>(static_cast<uint64_t>(v) >> 32); }
[[nodiscard]] inline DWORD LowHalf(int64_t v) { return static_cast<DWORD>(static_cast<uint64_t>(v)); }
// high × 2^32 + low, low taken unsigned.
[[nodiscard]] inline int64_t JoinHalves(int32_t high, uint32_t low) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low);
}
