// The modes a run can be in, shared by the command line, the driver and the
// setup record.
#pragma once

#include <stdint.h>

enum OxRunMode : int32_t {
  OX_MODE_PARSING = -1,
  OX_MODE_INSTALL = 0,
  OX_MODE_REPAIR = 1,
  OX_MODE_UPGRADE = 2,
  OX_MODE_UNINSTALLER_FILE = 3,  // started as the installed uninstaller: hand over to a copy
  OX_MODE_UNINSTALL = 4,
};

// Whether a run of this mode with (or without) a silent switch is silent:
// install, uninstall and the installed uninstaller's hand-over honour the
// switch; repair and upgrade show their dialog regardless.
constexpr bool OxIsSilentRun(OxRunMode mode, bool silentSwitch) {
  return silentSwitch &&
         (mode == OX_MODE_INSTALL || mode == OX_MODE_UNINSTALLER_FILE || mode == OX_MODE_UNINSTALL);
}
