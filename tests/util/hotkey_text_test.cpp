/*
 * Checks reading a hotkey from settings text and writing it back in one form. Names ignore case
 * and spaces, and aliases such as Control, PgDn and Del map to the same keys. Modifiers are
 * written in a fixed order, with Ctrl first and Win after Alt.
 */
#include "util/hotkey_text.h"

#include <gtest/gtest.h>

namespace {

TEST(HotKeyText, ReadsCombinationsAndWritesThemBackInOneForm) {
  struct Case {
    const wchar_t* text;
    UINT modifiers, vk;
    const wchar_t* written;
  } const cases[] = {
      {L"Ctrl+Alt+Space", MOD_CONTROL | MOD_ALT, VK_SPACE, L"Ctrl+Alt+Space"},
      {L" alt + CTRL + space ", MOD_CONTROL | MOD_ALT, VK_SPACE, L"Ctrl+Alt+Space"},
      {L"Control+Shift+k", MOD_CONTROL | MOD_SHIFT, 'K', L"Ctrl+Shift+K"},
      {L"Win+Alt+7", MOD_WIN | MOD_ALT, '7', L"Alt+Win+7"},
      {L"F9", 0, VK_F9, L"F9"},
      {L"Shift+F24", MOD_SHIFT, VK_F24, L"Shift+F24"},
      {L"Ctrl+PgDn", MOD_CONTROL, VK_NEXT, L"Ctrl+PageDown"},
      {L"Alt+Del", MOD_ALT, VK_DELETE, L"Alt+Delete"},
      {L"Pause", 0, VK_PAUSE, L"Pause"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    const auto key = ParseHotKey(c.text);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->modifiers, c.modifiers);
    EXPECT_EQ(key->vk, c.vk);
    EXPECT_EQ(HotKeyText(*key), c.written);
    // For each case, writing and reading again yields the same key, so the written form reads
    // back.
    EXPECT_EQ(ParseHotKey(HotKeyText(*key)), key);
  }
}

TEST(HotKeyText, RefusesWhatIsNoUsableCombination) {
  // Refused: empty or dangling pieces, a repeated or unknown modifier, F-numbers outside 1 to 24
  // or with a leading zero, a non-ASCII letter, and keys such as K, Space, Enter or Down with no
  // modifier or only Shift. F9 and Pause, by contrast, may stand alone.
  for (const wchar_t* text : {L"", L"Ctrl+Alt", L"Ctrl+", L"+K", L"Ctrl++K", L"Ctrl+K+L", L"Ctrl+Ctrl+K",
                              L"Ctrl+Hyper+K", L"Ctrl+F0", L"Ctrl+F25", L"Ctrl+F05", L"Ctrl+ä", L"K", L"Shift+K",
                              L"Space", L"Shift+Enter", L"Down"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(text)));
    EXPECT_FALSE(ParseHotKey(text).has_value());
  }
}

TEST(HotKeyText, TheDefaultIsWrittenAsTheSettingsFileShowsIt) {
  EXPECT_EQ(HotKeyText(kDefaultHotKey), L"Ctrl+Alt+Space");
  // A left Windows key as the main key has no text and is written as empty.
  EXPECT_EQ(HotKeyText(HotKey{MOD_CONTROL, VK_LWIN}), L"");
}

}  // namespace
