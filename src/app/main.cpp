// Entry point of Kelpa.exe.
#include <windows.h>

#include "app/kelpa_app.h"

// The program's single application object, constructed before wWinMain runs.
CKelpaApp theApp;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  return win::App::Get()->Run(instance);
}
