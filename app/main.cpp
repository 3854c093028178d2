#include <windows.h>

#include "app/ox_setup_new_app.h"
#include "support/ox_system_library.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // Before anything can load a DLL: the installer runs elevated, and a DLL
  // planted beside it or in the temporary folder must never be loaded.
  OxHardenDllSearch();
  OxPreloadSystemLibraries();
  COxSetupNewApp app(instance);
  app.InitInstance();
  // Leave at once: the run context's static clean-up has nothing left to do,
  // and a slow exit would outlast the self-removal.
  ExitProcess(app.ExitStatus());
}
