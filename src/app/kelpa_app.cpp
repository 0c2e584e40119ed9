#include "app/kelpa_app.h"

#include "app/kelpa_dlg.h"
#include "win/handles.h"

BOOL CKelpaApp::InitInstance() {
  // Dragging entries out needs OLE on this, the user-interface thread.
  win::OleInit ole;
  CKelpaDlg dlg;
  SetMainWindow(&dlg);
  dlg.DoModal();
  SetMainWindow(nullptr);
  // The dialog has closed: FALSE ends the program.
  return FALSE;
}
