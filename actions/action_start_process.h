// The StartProcess element: starts a program (or opens a document) through
// the shell, hidden or shown, waiting for its end or not.
//
//   attribute  required      default  meaning
//   Src        yes, a text   -        the program or document, passed as written (quotes included)
//   CmdLine    no            empty    the parameter text
//   Silent     no            true     "true" (any case) or absent: start hidden; else shown normally
//   Wait       no            true     "true" (any case) or absent: wait for its end; else return at once
//
// No "os" filter, and redirection stays as it is: a path in the native system
// folder reaches SysWOW64. Description: "$[src]"; then " CmdLine=\"...\""
// when there are parameters; then " Silent=\"true|false\"" and
// " Wait=\"true|false\"".
#pragma once

#include <cstdint>

#include "script/ox_action.h"
#include "script/ox_action_kind.h"
#include "script/ox_script_schema.h"
#include "script/ox_text.h"

class COxActionStartProcess : public COxAction {
 public:
  static constexpr OxActionKind kKind = {OX_ELEMENT_START_PROCESS, OX_FAILURE_STOPS};
  COxActionStartProcess() = default;

 protected:
  const char* ElementName() const override { return kKind.elementName; }
  uint32_t ReadAttributes(const COxXmlConfigItem& item) override;
  uint32_t FillDescription(COxText* text) override;
  uint32_t Run(COxSetupInfo* setup) override;

 private:
  COxText program_;
  COxText commandLine_;
  bool silent_ = true;
  bool wait_ = true;
};
