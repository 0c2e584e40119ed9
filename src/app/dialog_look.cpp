/*
 * Gives the dialog a light or dark look. It switches the caption and control themes through system
 * functions looked up at run time, keeps solid brushes for the palette's colours, and, while dark,
 * answers the colour messages and the custom draw of one button. Apply records the palette, the
 * brushes and that button, and OnMessage relies on this state. While the look is light, OnMessage
 * returns false, so the dialog's own handling applies. After a dark palette has been applied once,
 * a later light one also turns the caption and control themes back.
 */
#include "app/dialog_look.h"

#include <commctrl.h>

#include <iterator>

#include "util/system.h"

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE, and the number it had before Windows 10 20H1.
constexpr DWORD kDarkModeAttribute = 20;
constexpr DWORD kDarkModeAttributeBefore20H1 = 19;

// A system library's function, or null where the system has none; the library stays loaded.
template <typename Fn>
Fn SystemFunction(const wchar_t* library, const char* name) {
  // LOAD_LIBRARY_SEARCH_SYSTEM32 loads only from the system folder. The module is never freed, so
  // the returned pointer stays valid.
  HMODULE module = ::LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

}  // namespace

bool SetDarkCaption(HWND wnd, bool dark) {
  using SetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  auto set = SystemFunction<SetAttribute>(L"dwmapi.dll", "DwmSetWindowAttribute");
  if (!set) return false;
  const BOOL value = dark ? TRUE : FALSE;
  // The newer attribute number is tried first; if the system rejects it, the older number is
  // tried.
  if (SUCCEEDED(set(wnd, kDarkModeAttribute, &value, sizeof value))) return true;
  return SUCCEEDED(set(wnd, kDarkModeAttributeBefore20H1, &value, sizeof value));
}

bool SetDarkControlStyle(HWND control, bool dark) {
  using SetTheme = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
  auto set = SystemFunction<SetTheme>(L"uxtheme.dll", "SetWindowTheme");
  // Null names take back what was set: the control draws in its class's own style again.
  return set && SUCCEEDED(set(control, dark ? L"DarkMode_Explorer" : nullptr, nullptr));
}

bool DialogLook::Apply(HWND dialog, const Palette& palette, const std::vector<HWND>& themed, HWND button) {
  button_ = button;
  // The button is recorded before this check, so a new button handle is kept even when an equal
  // palette changes nothing and false is returned.
  if (palette == palette_) return false;
  palette_ = palette;
  dark_ = palette.look == Look::Dark;
  if (dark_) {
    dialog_brush_.reset(::CreateSolidBrush(palette.dialog));
    field_brush_.reset(::CreateSolidBrush(palette.field));
    list_brush_.reset(::CreateSolidBrush(palette.list));
  } else {
    dialog_brush_.reset();
    field_brush_.reset();
    list_brush_.reset();
  }
  // A light start asks nothing of the system: the dialog looks as it always has.
  if (dark_ || styled_) {
    styled_ = true;
    SetDarkCaption(dialog, dark_);
    for (HWND control : themed)
      if (control) SetDarkControlStyle(control, dark_);
  }
  // RDW_FRAME and RDW_ALLCHILDREN make the caption and every control repaint in the new colours,
  // not just the client area.
  if (dialog) ::RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  return true;
}

HBRUSH DialogLook::Answer(HDC dc, const win::Brush& brush, COLORREF text, COLORREF back) {
  ::SetTextColor(dc, text);
  ::SetBkColor(dc, back);
  return brush.get();
}

bool DialogLook::OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR& result) {
  // In light mode every message, custom draw included, goes to the default handling.
  if (!dark_) return false;
  const auto dc = reinterpret_cast<HDC>(wp);
  HBRUSH brush = nullptr;
  switch (msg) {
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORBTN:
      brush = Answer(dc, dialog_brush_, palette_.dialogText, palette_.dialog);
      break;
    case WM_CTLCOLORSTATIC:  // the read-only path box
    case WM_CTLCOLOREDIT:
      brush = Answer(dc, field_brush_, palette_.fieldText, palette_.field);
      break;
    case WM_CTLCOLORLISTBOX:
      brush = Answer(dc, list_brush_, palette_.entry.text, palette_.list);
      break;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lp);
      // Only the custom draw of the recorded button is taken over; notifications from any other
      // control are left alone.
      if (!header || header->code != NM_CUSTOMDRAW || !button_ || header->hwndFrom != button_) return false;
      return DrawButton(*reinterpret_cast<const NMCUSTOMDRAW*>(lp), result);
    }
    default:
      return false;
  }
  if (!brush) return false;
  result = reinterpret_cast<INT_PTR>(brush);
  return true;
}

bool DialogLook::DrawButton(const NMCUSTOMDRAW& draw, INT_PTR& result) {
  // Stages other than prepaint are left to the control.
  if (draw.dwDrawStage != CDDS_PREPAINT) return false;
  const HDC dc = draw.hdc;
  RECT rect = draw.rc;
  const bool pushed = draw.uItemState & CDIS_SELECTED;
  win::Brush face(::CreateSolidBrush(pushed ? palette_.selected.back : palette_.button));
  win::Brush edge(::CreateSolidBrush(palette_.buttonEdge));
  ::FillRect(dc, &rect, face.get());
  ::FrameRect(dc, &rect, edge.get());
  wchar_t text[64]{};
  const int length = ::GetWindowTextW(draw.hdr.hwndFrom, text, static_cast<int>(std::size(text)));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, palette_.buttonText);
  auto font = reinterpret_cast<HFONT>(::SendMessageW(draw.hdr.hwndFrom, WM_GETFONT, 0, 0));
  win::SelectedObject selected(dc, font);
  UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  // When the UI state hides keyboard cues, the ampersand prefix underline is hidden to match.
  if (::SendMessageW(draw.hdr.hwndFrom, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL) format |= DT_HIDEPREFIX;
  ::DrawTextW(dc, text, length, &rect, format);
  if (draw.uItemState & CDIS_FOCUS) {
    RECT focus = rect;
    // 3 pixels at 96 dpi, scaled to the window. For example, at 192 dpi the inset is MulDiv(3,
    // 192, 96) = 6.
    const int inset = ::MulDiv(3, GetWindowDpi(draw.hdr.hwndFrom), 96);
    ::InflateRect(&focus, -inset, -inset);
    ::SetTextColor(dc, palette_.buttonText);
    ::SetBkColor(dc, palette_.button);
    ::DrawFocusRect(dc, &focus);
  }
  // The control then draws nothing of its own over what was drawn here.
  result = CDRF_SKIPDEFAULT;
  return true;
}
