// The application object: start-up of Kelpa menu.
#pragma once

#include "win/window.h"

class CKelpaApp : public win::App {
 public:
  CKelpaApp() = default;
  BOOL InitInstance() override;
};
