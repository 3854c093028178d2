// What the File steps of a run need to write from the package: the entries'
// source, the plan that says which steps may, and the time the entries'
// copies carry. The driver owns it for the whole run.
#pragma once

#include <stdint.h>

#include "package/ox_install_plan.h"
#include "package/ox_package_source.h"

struct OxPackageFiles {
  const IOxPackageSource* source = nullptr;
  const OxInstallPlan* plan = nullptr;
  // A FILETIME as one number: when preparation wrote the work directory.
  uint64_t writeTime = 0;
};
