// The dialog's own parts in the palette's colours: the backgrounds and texts of the controls
// the system draws, the quit button's face, the caption and the scroll bars' visual style.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "util/palette.h"
#include "win/handles.h"

class DialogLook {
 public:
  // Takes the palette for the dialog, its themed controls (lists and button) and the button
  // whose face it draws; false when nothing changed. The light and high-contrast looks leave
  // every control to the system, as a dialog without a look of its own.
  bool Apply(HWND dialog, const Palette& palette, const std::vector<HWND>& themed, HWND button);
  // In the dark look: the answers to WM_CTLCOLOR... and the button's custom drawing. False
  // otherwise: the system's answer stands.
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR& result);
  [[nodiscard]] const Palette& Colours() const { return palette_; }

 private:
  bool DrawButton(const NMCUSTOMDRAW& draw, INT_PTR& result);
  HBRUSH Answer(HDC dc, const win::Brush& brush, COLORREF text, COLORREF back);

  Palette palette_ = MakePalette(Look::Light);
  bool dark_ = false;
  bool styled_ = false;  // the caption and visual styles were asked to go dark once
  HWND button_ = nullptr;
  win::Brush dialog_brush_, field_brush_, list_brush_;
};

// Asks the caption to go dark or light again (the immersive dark-mode attribute, under its
// number of today or of older builds); false where the system knows neither.
bool SetDarkCaption(HWND wnd, bool dark);
// The dark visual style of Explorer for a control, or its own style back.
bool SetDarkControlStyle(HWND control, bool dark);
