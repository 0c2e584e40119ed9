// The application object: start-up of Kelpa menu.
#pragma once

#include "app/guard.h"
#include "win/window.h"

class CKelpaApp : public win::App {
 public:
  CKelpaApp() = default;
  BOOL InitInstance() override;

 private:
  Prevent2S m_guard;  // made with the application object, before any window exists
};
