#include "util/palette.h"

#include <cmath>
#include <cwchar>
#include <utility>

#include "util/system.h"

namespace {

constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Linear light of one sRGB channel.
double Linear(BYTE channel) {
  const double c = channel / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(COLORREF c) {
  return 0.2126 * Linear(GetRValue(c)) + 0.7152 * Linear(GetGValue(c)) + 0.0722 * Linear(GetBValue(c));
}

// Explorer's dark colours: near-black panes, white text, grey selection.
Palette DarkPalette() {
  Palette p;
  p.look = Look::Dark;
  p.dialog = RGB(32, 32, 32);
  p.dialogText = RGB(255, 255, 255);
  p.field = RGB(25, 25, 25);
  p.fieldText = RGB(255, 255, 255);
  p.button = RGB(51, 51, 51);
  p.buttonText = RGB(255, 255, 255);
  p.buttonEdge = RGB(155, 155, 155);
  p.list = RGB(25, 25, 25);
  p.entry = {p.list, RGB(255, 255, 255), p.list};
  p.selected = {RGB(98, 98, 98), RGB(255, 255, 255), RGB(98, 98, 98)};
  p.paintsText = true;
  p.disabled = RGB(43, 43, 43);
  // A neutral grey: the off-screen bitmaps are cleared byte by byte.
  p.pictureBack = RGB(43, 43, 43);
  return p;
}

}  // namespace

Look ChooseLook(AppsTheme apps, bool highContrast) {
  if (highContrast) return Look::HighContrast;
  return apps == AppsTheme::Dark ? Look::Dark : Look::Light;
}

AppsTheme ReadAppsTheme() {
  DWORD value = 0, size = sizeof value;
  if (::RegGetValueW(CurrentUserRoot(), kPersonalizeKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS)
    return AppsTheme::Unset;
  return value == 0 ? AppsTheme::Dark : AppsTheme::Light;
}

bool HighContrastOn() {
  HIGHCONTRASTW hc{};
  hc.cbSize = sizeof hc;
  return ::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0) && (hc.dwFlags & HCF_HIGHCONTRASTON);
}

Palette MakePalette(Look look, const SysColours& sys) {
  if (look == Look::Dark) return DarkPalette();
  auto colour = [&sys](int index) { return sys ? sys(index) : ::GetSysColor(index); };
  // The system's colours, as the controls and the lists' contexts have always used them: the
  // text of an entry, selected or not, is the window text on the window colour.
  Palette p;
  p.look = look;
  p.dialog = colour(COLOR_BTNFACE);
  p.dialogText = colour(COLOR_BTNTEXT);
  p.field = colour(COLOR_BTNFACE);  // a read-only edit shows the dialog's face
  p.fieldText = colour(COLOR_WINDOWTEXT);
  p.button = colour(COLOR_BTNFACE);
  p.buttonText = colour(COLOR_BTNTEXT);
  p.buttonEdge = colour(COLOR_BTNSHADOW);
  p.list = colour(COLOR_WINDOW);
  p.entry = {p.list, colour(COLOR_WINDOWTEXT), p.list};
  p.selected = {colour(COLOR_HIGHLIGHT), colour(COLOR_WINDOWTEXT), p.list};
  p.disabled = colour(COLOR_3DLIGHT);
  p.pictureBack = RGB(224, 224, 224);
  return p;
}

Palette CurrentPalette() { return MakePalette(ChooseLook(ReadAppsTheme(), HighContrastOn())); }

bool IsColourChange(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
      return true;
    case WM_SETTINGCHANGE: {
      if (wp == SPI_SETHIGHCONTRAST) return true;
      const auto* area = reinterpret_cast<const wchar_t*>(lp);
      return area && std::wcscmp(area, L"ImmersiveColorSet") == 0;
    }
    default:
      return false;
  }
}

double ContrastRatio(COLORREF a, COLORREF b) {
  double la = Luminance(a), lb = Luminance(b);
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}
