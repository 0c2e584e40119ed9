#include "app/kelpa_app.h"

#include "app/kelpa_dlg.h"
#include "app/resident.h"
#include "app/start_scan.h"
#include "diag/start_steps.h"
#include "diag/trace.h"
#include "pictures/picture_service.h"
#include "settings/location.h"
#include "settings/profile.h"
#include "win/handles.h"

// A windowed program's standard error goes nowhere the user or the maker could read it.
CKelpaApp::CKelpaApp()
    : m_previousReporter(win::SetFailureReporter([](const std::wstring& line) { Trace(line); })) {}

CKelpaApp::~CKelpaApp() { win::SetFailureReporter(std::move(m_previousReporter)); }

BOOL CKelpaApp::InitInstance() {
  // The application's own settings live in the per-program settings file.
  NameAppSettingsFile(*this);
  // Another copy of this program file runs: it comes to the front and this one ends. A
  // resident copy's window may be hidden, where the guard would not find it: it is asked.
  if (m_guard.IsAnotherRunning() && SummonResidentCopy()) return FALSE;
  if (m_guard.CheckAndSwitch(L"Kelpa")) return FALSE;
  MarkStartStep(L"guard");
  // Where the maker's settings live is recorded once per run, and the settings file is made
  // ready (UTF-16 with its header) before anything is read from it.
  (void)GetRegistryBase();
  {
    Profile settings(L"");
    // The start's own times in the trace log, for anyone asking where a start's time goes.
    ProcessStartSteps().SetOn(settings.GetInt(L"Debug", L"StartTimes", 0) != 0);
  }
  MarkStartStep(L"settings");
  // The pictures' cache and threads, shared by the start's scan and the dialog's lists.
  auto pictures = std::make_shared<PictureService>();
  // The lists' disk work runs while OLE and the dialog are made.
  StartScan scan(pictures);
  // Dragging entries out needs OLE on this, the user-interface thread. Most of its time is the
  // process's first use of the window system, which the dialog would bear otherwise.
  win::OleInit ole;
  MarkStartStep(L"ole");
  CKelpaDlg dlg(&scan, pictures);
  SetMainWindow(&dlg);
  dlg.DoModal();
  SetMainWindow(nullptr);
  ProcessStartSteps().Write();
  // The dialog has closed: FALSE ends the program.
  return FALSE;
}
