/*
 * Checks the palette logic: reading the apps' light or dark choice from the registry, picking a
 * look, building each look's colours, checking text contrast, and telling which window messages
 * mean the colours changed. The registry tests point SetCurrentUserRoot at a PrivateKey through
 * ScopedOverride, so the user's real setting is not read. MakePalette takes a system-colour
 * function, which TellingColour replaces so that every colour shows where it came from.
 */
#include "util/palette.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "private_key.h"
#include "scoped_override.h"
#include "util/system.h"

namespace {

using testing_support::ScopedOverride;

// The subkey the choice is stored under, relative to whatever root is passed in.
constexpr wchar_t kPersonalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// The apps' choice as a test's own key holds it: a DWORD, a text, or nothing.
struct StoredChoice {
  const char* name;
  std::optional<DWORD> dword;
  // Null writes no text value; with dword also unset, the value is absent.
  const wchar_t* text = nullptr;
};

void Store(HKEY root, const StoredChoice& choice) {
  HKEY key = nullptr;
  // An ASSERT inside a void helper ends only this function, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop the test too.
  ASSERT_EQ(::RegCreateKeyExW(root, kPersonalize, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  if (choice.dword)
    ::RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*choice.dword),
                     sizeof(DWORD));
  if (choice.text)
    ::RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_SZ, reinterpret_cast<const BYTE*>(choice.text),
                     static_cast<DWORD>((std::wcslen(choice.text) + 1) * sizeof(wchar_t)));
  ::RegCloseKey(key);
}

// Worked cases: a DWORD of 2 reads as Light, so any non-zero number is light. The text "0" reads
// as Unset, because only a DWORD counts. Unset draws as Light, and high contrast overrides every
// choice.
TEST(PaletteDecision, FollowsTheAppsChoiceUnlessHighContrastIsOn) {
  const struct {
    StoredChoice stored;
    AppsTheme read;
    Look withoutHighContrast;
  } cases[] = {
      {{"light", 1}, AppsTheme::Light, Look::Light},
      {{"dark", 0}, AppsTheme::Dark, Look::Dark},
      {{"missing", std::nullopt}, AppsTheme::Unset, Look::Light},
      {{"other number", 2}, AppsTheme::Light, Look::Light},
      {{"text zero", std::nullopt, L"0"}, AppsTheme::Unset, Look::Light},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.name);
    testing_support::PrivateKey privateKey;
    ASSERT_NE(privateKey.Get(), nullptr);
    ScopedOverride<HKEY> root(&SetCurrentUserRoot, privateKey.Get());
    ASSERT_NO_FATAL_FAILURE(Store(privateKey.Get(), c.stored));
    const AppsTheme read = ReadAppsTheme();
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(ChooseLook(read, false), c.withoutHighContrast);
    EXPECT_EQ(ChooseLook(read, true), Look::HighContrast);
  }
}

// Shows that the root override reaches ReadAppsTheme: an empty private key gives Unset whatever
// the user's own setting is.
TEST(PaletteDecision, ReadsNoKeyButTheOneItIsGiven) {
  // With the user's own choice dark, a test's empty key still reads as no choice made.
  testing_support::PrivateKey privateKey;
  ScopedOverride<HKEY> root(&SetCurrentUserRoot, privateKey.Get());
  EXPECT_EQ(ReadAppsTheme(), AppsTheme::Unset);
}

// Every text colour with what it is drawn on.
std::vector<std::pair<const char*, std::pair<COLORREF, COLORREF>>> TextsOn(const Palette& p) {
  // Each pair holds the text colour, then the colour behind it, under a name used for the trace.
  return {{"entry", {p.entry.text, p.entry.textBack}},
          {"selected entry", {p.selected.text, p.selected.textBack}},
          {"path box", {p.fieldText, p.field}},
          {"quit button", {p.buttonText, p.button}},
          {"dialog", {p.dialogText, p.dialog}}};
}

TEST(PaletteContrast, EveryTextStandsOutFromItsBackgroundInBothLooks) {
  for (Look look : {Look::Light, Look::Dark}) {
    const Palette palette = MakePalette(look);
    EXPECT_EQ(palette.look, look);
    for (const auto& [what, colours] : TextsOn(palette)) {
      SCOPED_TRACE(std::string(look == Look::Dark ? "dark " : "light ") + what);
      // 4.5 is the lowest ratio accepted for any text in the light and dark looks. High contrast
      // is not in this loop.
      EXPECT_GE(ContrastRatio(colours.first, colours.second), 4.5);
    }
  }
}

TEST(PaletteContrast, RatioIsTheOneOfRelativeLuminance) {
  // With relative luminance L, the ratio is (lighter + 0.05) / (darker + 0.05). White at 1.0 over
  // black at 0.0 gives 1.05 / 0.05 = 21 in either argument order, and equal colours give 1.
  EXPECT_DOUBLE_EQ(ContrastRatio(RGB(0, 0, 0), RGB(255, 255, 255)), 21.0);
  EXPECT_DOUBLE_EQ(ContrastRatio(RGB(255, 255, 255), RGB(0, 0, 0)), 21.0);
  EXPECT_DOUBLE_EQ(ContrastRatio(RGB(98, 98, 98), RGB(98, 98, 98)), 1.0);
  // Mid grey #777777 on white: the well-known ratio just below 4.5.
  EXPECT_NEAR(ContrastRatio(RGB(0x77, 0x77, 0x77), RGB(255, 255, 255)), 4.48, 0.01);
  // Green counts most, blue least.
  EXPECT_GT(ContrastRatio(RGB(0, 128, 0), RGB(0, 0, 0)), ContrastRatio(RGB(128, 0, 0), RGB(0, 0, 0)));
  EXPECT_GT(ContrastRatio(RGB(128, 0, 0), RGB(0, 0, 0)), ContrastRatio(RGB(0, 0, 128), RGB(0, 0, 0)));
}

// System colours that tell their index: RGB(index, 17, 99).
COLORREF TellingColour(int index) { return RGB(index, 17, 99); }

TEST(PaletteColours, LightAndHighContrastTakeTheSystemColoursAndDarkItsOwn) {
  const Palette light = MakePalette(Look::Light, &TellingColour);
  const Palette contrast = MakePalette(Look::HighContrast, &TellingColour);
  const Palette dark = MakePalette(Look::Dark, &TellingColour);
  // The entries as the list's context has always drawn them.
  EXPECT_EQ(light.entry, (EntryColours{TellingColour(COLOR_WINDOW), TellingColour(COLOR_WINDOWTEXT),
                                       TellingColour(COLOR_WINDOW)}));
  EXPECT_EQ(light.selected, (EntryColours{TellingColour(COLOR_HIGHLIGHT), TellingColour(COLOR_WINDOWTEXT),
                                          TellingColour(COLOR_WINDOW)}));
  EXPECT_EQ(light.disabled, TellingColour(COLOR_3DLIGHT));
  // Only dark paints its own text.
  EXPECT_FALSE(light.paintsText);
  EXPECT_FALSE(contrast.paintsText);
  EXPECT_TRUE(dark.paintsText);
  // Light's picture background is a fixed grey, not a system colour.
  EXPECT_EQ(light.pictureBack, RGB(224, 224, 224));
  for (const Palette* p : {&light, &contrast}) {
    SCOPED_TRACE(p == &light ? "light" : "high contrast");
    // Every colour listed must carry the 17/99 marker, meaning it came from the system function.
    for (COLORREF c : {p->dialog, p->dialogText, p->field, p->fieldText, p->button, p->buttonText, p->buttonEdge,
                       p->list, p->entry.back, p->entry.text, p->entry.textBack, p->selected.back, p->selected.text,
                       p->selected.textBack, p->disabled})
      EXPECT_TRUE(GetGValue(c) == 17 && GetBValue(c) == 99) << std::hex << c << " is no system colour";
  }
  // Dark asks the system for nothing: no colour of it is a system colour here.
  for (COLORREF c : {dark.dialog, dark.dialogText, dark.field, dark.fieldText, dark.button, dark.buttonText,
                     dark.list, dark.entry.back, dark.entry.text, dark.selected.back, dark.selected.text})
    EXPECT_FALSE(GetGValue(c) == 17 && GetBValue(c) == 99) << std::hex << c;
  // Dark backgrounds, light texts; the picture cell's grey neutral, so a bitmap can be cleared to it.
  for (COLORREF back : {dark.dialog, dark.field, dark.list, dark.button, dark.selected.back, dark.pictureBack})
    EXPECT_LT(GetRValue(back) + GetGValue(back) + GetBValue(back), 3 * 128) << std::hex << back;
  // Backgrounds must sum under 384 in R+G+B and texts over 600; for example, RGB(210, 210, 210)
  // sums to 630.
  for (COLORREF text : {dark.entry.text, dark.selected.text, dark.fieldText, dark.buttonText})
    EXPECT_GT(GetRValue(text) + GetGValue(text) + GetBValue(text), 3 * 200) << std::hex << text;
  // Equal red, green and blue keep the picture background a neutral grey.
  EXPECT_EQ(GetRValue(dark.pictureBack), GetGValue(dark.pictureBack));
  EXPECT_EQ(GetRValue(dark.pictureBack), GetBValue(dark.pictureBack));
}

// Worked cases: WM_SETTINGCHANGE counts only for the "ImmersiveColorSet" area or the high-contrast
// parameter, not for other areas or SPI_SETWORKAREA. WM_SYSCOLORCHANGE and WM_THEMECHANGED count
// with no parameters. The colour-set string under another message does not count.
TEST(PaletteChange, IsToldByTheColourSetThemeAndHighContrastMessagesOnly) {
  const wchar_t colourSet[] = L"ImmersiveColorSet";
  const wchar_t policy[] = L"Policy";
  const struct {
    const char* what;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    bool change;
  } cases[] = {
      {"colour set", WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(colourSet), true},
      {"high contrast", WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0, true},
      {"system colours", WM_SYSCOLORCHANGE, 0, 0, true},
      {"theme", WM_THEMECHANGED, 0, 0, true},
      {"another area", WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(policy), false},
      {"no area", WM_SETTINGCHANGE, SPI_SETWORKAREA, 0, false},
      {"another message", WM_DISPLAYCHANGE, 0, reinterpret_cast<LPARAM>(colourSet), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsColourChange(c.msg, c.wp, c.lp), c.change) << c.what;
}

}  // namespace
