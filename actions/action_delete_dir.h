// The DelDir element: removes a folder with everything in it, or only when it
// is empty. What is in use is left for the next restart. Drive and share
// roots and the system's own folders are refused (OX_E_INVALID_ARG).
//
//   attribute     required      default  meaning
//   Src           yes, a text   -        the folder, with or without a trailing backslash
//   CheckIsEmpty  no            true     "true" (any case) or absent: remove only an empty folder
//
// No "os" filter. Description: "$[src]"; then " CheckIsEmpty=\"True\"" when
// only an empty folder is removed (also when the attribute is absent).
#pragma once

#include <cstdint>

#include "script/ox_action.h"
#include "script/ox_action_kind.h"
#include "script/ox_script_schema.h"
#include "script/ox_text.h"
#include "support/ox_scoped.h"

class COxActionDeleteDir : public COxAction {
 public:
  static constexpr OxActionKind kKind = {OX_ELEMENT_DEL_DIR, OX_FAILURE_STOPS};
  COxActionDeleteDir() = default;

 protected:
  const char* ElementName() const override { return kKind.elementName; }
  uint32_t ReadAttributes(const COxXmlConfigItem& item) override;
  uint32_t FillDescription(COxText* text) override;
  uint32_t Run(COxSetupInfo* setup) override;

 private:
  // A path in the native system folder must reach it, not SysWOW64.
  ScopedRedirectionOff redirection_;
  COxText path_;
  bool onlyIfEmpty_ = true;
};
