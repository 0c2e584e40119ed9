#include "app/kelpa_app.h"

#include "app/kelpa_dlg.h"
#include "win/handles.h"

BOOL CKelpaApp::InitInstance() {
  // Another copy of this program file runs: it comes to the front and this one ends.
  if (m_guard.CheckAndSwitch(L"Kelpa")) return FALSE;
  // Dragging entries out needs OLE on this, the user-interface thread.
  win::OleInit ole;
  CKelpaDlg dlg;
  SetMainWindow(&dlg);
  dlg.DoModal();
  SetMainWindow(nullptr);
  // The dialog has closed: FALSE ends the program.
  return FALSE;
}
