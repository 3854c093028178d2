#include <windows.h>

#include "app/ox_setup_new_app.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  COxSetupNewApp app(instance);
  app.InitInstance();
  // Leave at once: the run context's static clean-up has nothing left to do,
  // and a slow exit would outlast the self-removal.
  ExitProcess(app.ExitStatus());
}
