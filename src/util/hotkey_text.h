// A key combination as the settings file writes it ("Ctrl+Alt+Space"): read and written
// without a window, so that the settings and their tests need no display.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

struct HotKey {
  UINT modifiers = 0;  // MOD_CONTROL, MOD_ALT, MOD_SHIFT, MOD_WIN
  UINT vk = 0;         // the virtual-key code of the one key pressed with them
  friend bool operator==(const HotKey&, const HotKey&) = default;
};

// Nothing Windows gives a meaning to, and no character on the usual keyboard layouts: AltGr
// reaches programs as Ctrl+Alt, so Ctrl+Alt with a letter or digit would take characters
// such as @, € or ł from those who type them.
inline constexpr HotKey kDefaultHotKey{MOD_CONTROL | MOD_ALT, VK_SPACE};

// Modifiers and one key joined by "+", in any order and case, blanks around the parts
// allowed: "ctrl + alt + k", "Shift+F9". Refused (nullopt): no key or two keys, a name it
// does not know, a repeated modifier, and a key that types text with no modifier but Shift
// (it would take that text from every program).
[[nodiscard]] std::optional<HotKey> ParseHotKey(const std::wstring& text);
// The text ParseHotKey reads back: modifiers as Ctrl, Alt, Shift, Win in this order, then
// the key's name. Empty for a key it has no name for.
[[nodiscard]] std::wstring HotKeyText(const HotKey& key);
