// The main dialog in the system's light or dark look.
#include "app/kelpa_dlg.h"
#include "app/resource.h"

void CKelpaDlg::ApplyLook() {
  const Palette palette = CurrentPalette();
  HWND quit = ::GetDlgItem(hwnd_, IDCANCEL);
  if (!m_look.Apply(hwnd_, palette, {m_folderList.Hwnd(), m_programList.Hwnd(), quit}, quit)) return;
  m_folderList.SetPalette(palette);
  m_programList.SetPalette(palette);
}
