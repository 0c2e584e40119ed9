// The application object: start-up of Kelpa menu.
#pragma once

#include "app/guard.h"
#include "win/window.h"

// CKelpaApp: the application object. InitInstance names the settings file, lets a running
// copy take over, prepares the settings and runs the main dialog; the program ends with it.
class CKelpaApp : public win::App {
 public:
  // What the window layer catches goes to the trace log from here on.
  CKelpaApp();
  ~CKelpaApp() override;
  BOOL InitInstance() override;

 private:
  win::FailureReporter m_previousReporter;
  Prevent2S m_guard;  // made with the application object, before any window exists
};
