// The colours the dialog and its lists are drawn in, in one place: the system's colours as
// they have always been, a dark set while Windows asks apps to be dark, and the system's
// colours again whenever a high-contrast theme is on.
#pragma once

#include <windows.h>

#include <functional>

// What Windows says of the apps' light or dark choice (AppsUseLightTheme).
enum class AppsTheme { Light, Dark, Unset };
// The look the dialog takes.
enum class Look { Light, Dark, HighContrast };

// A high-contrast theme wins over the apps' choice; a choice never made reads as light.
[[nodiscard]] Look ChooseLook(AppsTheme apps, bool highContrast);

// The apps' choice under the current user's root (a test's own key where a test put one):
// a DWORD of 0 is dark, any other DWORD light, anything else unset.
[[nodiscard]] AppsTheme ReadAppsTheme();
// Whether a high-contrast theme is on (SPI_GETHIGHCONTRAST).
[[nodiscard]] bool HighContrastOn();

// The colours of one state of a list entry: the row's fill, the text, and the fill behind
// the glyphs where the text is drawn opaque (as the list's context has always drawn it).
struct EntryColours {
  COLORREF back;
  COLORREF text;
  COLORREF textBack;
  bool operator==(const EntryColours&) const = default;
};

struct Palette {
  Look look = Look::Light;
  COLORREF dialog;      // the dialog's own background
  COLORREF dialogText;  // text drawn on it
  COLORREF field;       // the path box
  COLORREF fieldText;
  COLORREF button;      // the quit button's face
  COLORREF buttonText;
  COLORREF buttonEdge;  // its frame, and the focus mark inside it
  COLORREF list;        // a list's background, below and beside its entries
  EntryColours entry;
  EntryColours selected;
  // Whether the painters set the entries' text colours themselves. In the system's looks the
  // text keeps the colours its context was given (the system's, through the dialog), as always.
  bool paintsText = false;
  COLORREF disabled;    // a disabled entry of the base painter
  // The grey a picture is played on, and what its cell shows without one.
  COLORREF pictureBack;
  bool operator==(const Palette&) const = default;
};

// A system colour by its COLOR_ index; GetSysColor unless a test gives others.
using SysColours = std::function<COLORREF(int index)>;
[[nodiscard]] Palette MakePalette(Look look, const SysColours& sys = {});
// The palette for what the system says now.
[[nodiscard]] Palette CurrentPalette();

// Whether a message tells that the colours may have changed: the apps' light or dark choice
// ("ImmersiveColorSet"), a high-contrast theme turned on or off, the system colours, the theme.
[[nodiscard]] bool IsColourChange(UINT msg, WPARAM wp, LPARAM lp);

// The contrast ratio of two colours (1 to 21), by their relative luminance.
[[nodiscard]] double ContrastRatio(COLORREF a, COLORREF b);
