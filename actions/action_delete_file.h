// The DelFile element: removes one file; a file in use is moved aside and
// removed at the next restart.
//
//   attribute   required      default  meaning
//   Src         yes, a text   -        the file to remove
//   Unregister  no            false    shown in the description only; the file is not unregistered
//   os          no            -        "os64" / "os32": run only on that system
//
// Description: "$[src]"; then " UnRegister=\"True\"" when Unregister is set.
#pragma once

#include <cstdint>

#include "script/ox_action.h"
#include "script/ox_action_kind.h"
#include "script/ox_script_schema.h"
#include "script/ox_text.h"
#include "support/ox_scoped.h"

class COxActionDeleteFile : public COxAction {
 public:
  static constexpr OxActionKind kKind = {OX_ELEMENT_DEL_FILE, OX_FAILURE_STOPS};
  COxActionDeleteFile() = default;

 protected:
  const char* ElementName() const override { return kKind.elementName; }
  bool AcceptsOsFilter() const override { return true; }
  uint32_t ReadAttributes(const COxXmlConfigItem& item) override;
  uint32_t FillDescription(COxText* text) override;
  uint32_t Run(COxSetupInfo* setup) override;

 private:
  // A path in the native system folder must reach it, not SysWOW64.
  ScopedRedirectionOff redirection_;
  COxText path_;
  bool unregister_ = false;
};
