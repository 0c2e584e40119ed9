// The application object: start-up of Kelpa menu.
#pragma once

#include "app/guard.h"
#include "win/window.h"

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
