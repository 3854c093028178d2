// The progress record of one run of an action list, filled by the execution
// driver and read by the progress callback.
#pragma once

#include <cstdint>

#include "core/ox_object.h"
#include "script/ox_text.h"

class COxSetupStatus : public COxObject {
 public:
  // result when the factory could not make an action for the element.
  static constexpr uint32_t kNoAction = 0xFFFFFFFFu;

  COxSetupStatus();
  ~COxSetupStatus() override;

  uint32_t total = 0;     // child elements of the list being run
  uint32_t done = 0;      // actions executed so far
  COxText actionName;     // element name of the current action ("File", ...)
  COxText description;    // the current action's progress text
  bool executed = false;  // false while described, true once executed
  uint32_t result = 0;    // 0 before execution, then Execute's code, or kNoAction
};
