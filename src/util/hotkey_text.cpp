/*
 * Reads and writes key combinations like "Ctrl+Alt+Space" through two name tables, one for keys
 * and one for modifiers. ParseHotKey splits the text at each "+", trims blanks, and sorts every
 * part into a modifier flag or the single key. HotKeyText walks the same tables the other way, so
 * the order of table entries decides which names are written.
 */
#include "util/hotkey_text.h"

#include <cwctype>
#include <vector>

namespace {

struct KeyName {
  const wchar_t* name;
  UINT vk;
};

// Keys by name beside letters, digits and F1 to F24; the first name of a key is the one
// written.
constexpr KeyName kNamedKeys[] = {
    {L"Space", VK_SPACE},       {L"Enter", VK_RETURN},     {L"Tab", VK_TAB},
    {L"Backspace", VK_BACK},    {L"Insert", VK_INSERT},    {L"Delete", VK_DELETE},
    {L"Home", VK_HOME},         {L"End", VK_END},          {L"PageUp", VK_PRIOR},
    {L"PageDown", VK_NEXT},     {L"Left", VK_LEFT},        {L"Up", VK_UP},
    {L"Right", VK_RIGHT},       {L"Down", VK_DOWN},        {L"Pause", VK_PAUSE},
    {L"Ins", VK_INSERT},        {L"Del", VK_DELETE},       {L"Return", VK_RETURN},
    {L"PgUp", VK_PRIOR},        {L"PgDn", VK_NEXT},
};

struct ModifierName {
  const wchar_t* name;
  UINT flag;
};

// The first four are written, in this order; the others are read too.
constexpr ModifierName kModifiers[] = {
    {L"Ctrl", MOD_CONTROL}, {L"Alt", MOD_ALT},     {L"Shift", MOD_SHIFT},
    {L"Win", MOD_WIN},      {L"Control", MOD_CONTROL},
};

// Case is ignored, and both texts must end together, so "Ctrl" does not match "Control".
bool SameLetters(const std::wstring& a, const wchar_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return i == a.size() && !b[i];
}

std::wstring Trimmed(const std::wstring& s) {
  const size_t first = s.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return L"";
  return s.substr(first, s.find_last_not_of(L" \t") - first + 1);
}

// The virtual key a name stands for, 0 for none.
UINT KeyOfName(const std::wstring& name) {
  // Parts are never empty here, so name[0] exists. A single letter or digit is its own virtual-key
  // code once upper-cased.
  if (name.size() == 1) {
    const wchar_t c = static_cast<wchar_t>(std::towupper(name[0]));
    if ((c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')) return c;
    return 0;
  }
  // Example: "F12" gives VK_F1 + 11, while "F0", "F05" and "F25" are refused. Names starting with
  // F of up to three characters never reach the table.
  if ((name[0] == L'F' || name[0] == L'f') && name.size() <= 3) {
    int n = 0;
    for (size_t i = 1; i < name.size(); ++i) {
      if (name[i] < L'0' || name[i] > L'9') return 0;
      n = n * 10 + (name[i] - L'0');
    }
    if (name[1] != L'0' && n >= 1 && n <= 24) return VK_F1 + static_cast<UINT>(n - 1);
    return 0;
  }
  for (const auto& k : kNamedKeys)
    if (SameLetters(name, k.name)) return k.vk;
  return 0;
}

// Keys that put text or move in a text when pressed alone or with Shift.
bool TypesText(UINT vk) {
  // The range from VK_PRIOR to VK_DOWN covers PageUp, PageDown, End, Home and the arrows.
  return (vk >= L'A' && vk <= L'Z') || (vk >= L'0' && vk <= L'9') || vk == VK_SPACE || vk == VK_RETURN ||
         vk == VK_TAB || vk == VK_BACK || vk == VK_DELETE || vk == VK_INSERT || (vk >= VK_PRIOR && vk <= VK_DOWN);
}

}  // namespace

std::optional<HotKey> ParseHotKey(const std::wstring& text) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    const size_t plus = text.find(L'+', start);
    // A trailing or doubled "+" leaves an empty part, which is refused below.
    parts.push_back(Trimmed(text.substr(start, plus == std::wstring::npos ? std::wstring::npos : plus - start)));
    if (plus == std::wstring::npos) break;
    start = plus + 1;
  }
  HotKey key;
  for (const auto& part : parts) {
    if (part.empty()) return std::nullopt;
    UINT flag = 0;
    for (const auto& m : kModifiers)
      if (SameLetters(part, m.name)) flag = m.flag;
    if (flag) {
      if (key.modifiers & flag) return std::nullopt;
      key.modifiers |= flag;
      continue;
    }
    const UINT vk = KeyOfName(part);
    if (!vk || key.vk) return std::nullopt;
    key.vk = vk;
  }
  if (!key.vk) return std::nullopt;
  // Example: "Shift+A" and "Space" are refused, while "Ctrl+A" and "Shift+F9" are kept.
  if ((key.modifiers & ~static_cast<UINT>(MOD_SHIFT)) == 0 && TypesText(key.vk)) return std::nullopt;
  return key;
}

std::wstring HotKeyText(const HotKey& key) {
  std::wstring name;
  if ((key.vk >= L'A' && key.vk <= L'Z') || (key.vk >= L'0' && key.vk <= L'9')) {
    name = std::wstring(1, static_cast<wchar_t>(key.vk));
  } else if (key.vk >= VK_F1 && key.vk <= VK_F24) {
    name = L"F" + std::to_wstring(key.vk - VK_F1 + 1);
  } else {
    // The first matching entry wins, so VK_INSERT is written "Insert", not "Ins".
    for (const auto& k : kNamedKeys)
      if (k.vk == key.vk) {
        name = k.name;
        break;
      }
  }
  if (name.empty()) return L"";
  std::wstring text;
  for (size_t i = 0; i < 4; ++i)
    if (key.modifiers & kModifiers[i].flag) text += std::wstring(kModifiers[i].name) + L'+';
  return text + name;
}
