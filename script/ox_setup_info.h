// The setup record: the facts of one run, filled by the command line and the
// driver and passed by pointer to every action's Describe and Execute.
#pragma once

#include <cstdint>

#include "core/ox_object.h"
#include "script/ox_run_mode.h"
#include "script/ox_text.h"

struct OxPackageFiles;

class COxSetupInfo : public COxObject {
 public:
  COxSetupInfo();
  ~COxSetupInfo() override;

  OxRunMode runMode = OX_MODE_INSTALL;
  bool silent = false;  // a silent switch was given
  COxText runId;        // fresh GUID text of this run
  COxText productCode;
  COxText productName;
  COxText publisher;
  uint32_t version[4] = {};  // major, minor, build, revision of the script's Version
  COxText installDir;
  COxText workDir;  // ends with a backslash once set
  // Set by an action that leaves a file for the next restart; the process
  // then ends with 3010 (restart required) instead of 0.
  bool rebootRequired = false;
  // What the File steps of this run installed, for the uninstall record: the
  // bytes of every file copied, the first program (".exe" other than the
  // uninstaller) and the uninstaller ("uninstall.exe"), each by full path.
  uint64_t installedBytes = 0;
  COxText firstInstalledProgram;
  COxText installedUninstaller;
  // The package entries File steps write straight to their destination;
  // null when every step copies from the work directory.
  const OxPackageFiles* packageFiles = nullptr;
};
