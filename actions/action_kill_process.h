// The KillProcess element: ends running processes before their files are
// replaced or removed.
//
//   attribute  required                      default  meaning
//   Name       yes unless Pid; a text        -        a full image path (only processes started from
//                                                      that file) or a bare file name (every process of it)
//   Pid        only when Name is absent       0        decimal process id; 0 counts as missing
//
// No "os" filter. Description: "$[pname]" is the name, or the process id when
// there is no name. Processes that are gone or cannot be opened are not
// failures: ending by id always answers 0.
#pragma once

#include <cstdint>

#include "script/ox_action.h"
#include "script/ox_action_kind.h"
#include "script/ox_script_schema.h"
#include "script/ox_text.h"
#include "support/ox_scoped.h"

class COxActionKillProcess : public COxAction {
 public:
  static constexpr OxActionKind kKind = {OX_ELEMENT_KILL_PROCESS, OX_FAILURE_EXCUSED};
  COxActionKillProcess() = default;

 protected:
  const char* ElementName() const override { return kKind.elementName; }
  uint32_t ReadAttributes(const COxXmlConfigItem& item) override;
  uint32_t FillDescription(COxText* text) override;
  uint32_t Run(COxSetupInfo* setup) override;

 private:
  // Image paths are compared as the process queries report them.
  ScopedRedirectionOff redirection_;
  COxText name_;
  uint32_t processId_ = 0;
};
