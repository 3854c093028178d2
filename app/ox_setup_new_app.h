// The setup program's life: start the support library, read the command line,
// hand over to an uninstall copy or run the dialog, and end with an exit
// status that deployment tools understand.
#pragma once

#include <windows.h>

#include <stdint.h>

class COxSetupExec;

class COxSetupNewApp {
 public:
  explicit COxSetupNewApp(HINSTANCE instance) : instance_(instance) {}
  // The whole life of the process; answers FALSE (no message loop of its own).
  BOOL InitInstance();
  uint32_t ExitStatus() const { return exitStatus_; }

 private:
  HINSTANCE instance_;
  uint32_t exitStatus_ = 0;
};

// The run context of the process: made on first use, deleted at exit.
COxSetupExec& OxRunContext();
