// The RunRegFile element: imports a registry file by running the system's
// registry editor silently on it and waiting for it to end. On 64-bit
// Windows the editor chosen decides the view the values land in.
//
//   attribute  required      default  meaning
//   Src        yes, a text   -        the registry file; passed quoted unless it is quoted already
//   Key64      no            false    "true" (any case): the native editor (64-bit view), else the
//                                     SysWOW64 one (32-bit view); one editor on 32-bit Windows
//   os         no            -        "os64" / "os32": run only on that system
//
// Description: "$[src]". A file that does not exist answers
// ERROR_FILE_NOT_FOUND before any editor starts: the editor's own exit code
// says nothing (it ends with 0 after importing nothing).
#pragma once

#include <cstdint>

#include "script/ox_action.h"
#include "script/ox_action_kind.h"
#include "script/ox_script_schema.h"
#include "script/ox_text.h"
#include "support/ox_scoped.h"

class COxActionRunRegFile : public COxAction {
 public:
  static constexpr OxActionKind kKind = {OX_ELEMENT_RUN_REG_FILE, OX_FAILURE_STOPS};
  COxActionRunRegFile() = default;

 protected:
  const char* ElementName() const override { return kKind.elementName; }
  bool AcceptsOsFilter() const override { return true; }
  uint32_t ReadAttributes(const COxXmlConfigItem& item) override;
  uint32_t FillDescription(COxText* text) override;
  uint32_t Run(COxSetupInfo* setup) override;

 private:
  // With redirection off, the Windows folder's editor is the native one.
  ScopedRedirectionOff redirection_;
  COxText path_;
  bool view64_ = false;
};
