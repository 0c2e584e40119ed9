#include "app/kelpa_app.h"

#include "app/kelpa_dlg.h"

BOOL CKelpaApp::InitInstance() {
  CKelpaDlg dlg;
  SetMainWindow(&dlg);
  dlg.DoModal();
  SetMainWindow(nullptr);
  // The dialog has closed: FALSE ends the program.
  return FALSE;
}
