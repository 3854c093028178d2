// The driver's state that its public header need not show. Only the
// driver's own source files include this.
#pragma once

#include <string>

#include "engine/ox_setup_exec.h"

struct COxSetupExec::Impl {
  // The work directory this run created; empty until then and after the
  // clean-up removed it.
  std::wstring workDirectory;
  std::wstring logPath;
};
