// The File element: installs one file, or the whole content of a directory
// tree, into its destination.
//
//   attribute  required      default  meaning
//   Dest       yes, a text   -        file path; for a tree, the folder followed by "\*" or "\"
//   Src        yes, a text   -        file path; for a tree, the folder followed by "\*" or "\"
//   Register   no            false    single file: register the copy as a COM server
//   CmpVer     no            false    single file: keep an installed file of higher version
//   os         no            -        "os64" / "os32": run only on that system
//
// Description: "$[src]" and "$[dest]"; then Register="True" and
// CmpVer="True" for the flags that are set, appended with no blank.
#pragma once

#include <cstdint>

#include "script/ox_action.h"
#include "script/ox_action_kind.h"
#include "script/ox_script_schema.h"
#include "script/ox_text.h"
#include "support/ox_scoped.h"

class COxActionFile : public COxAction {
 public:
  static constexpr OxActionKind kKind = {OX_ELEMENT_FILE, OX_FAILURE_STOPS};
  COxActionFile() = default;

 protected:
  const char* ElementName() const override { return kKind.elementName; }
  bool AcceptsOsFilter() const override { return true; }
  uint32_t ReadAttributes(const COxXmlConfigItem& item) override;
  uint32_t FillDescription(COxText* text) override;
  uint32_t Run(COxSetupInfo* setup) override;

 private:
  uint32_t CopyTree(COxSetupInfo* setup);
  uint32_t CopySingleFile(COxSetupInfo* setup);

  // A destination in the native system folder must reach it, not SysWOW64.
  ScopedRedirectionOff redirection_;
  COxText source_;
  COxText destination_;
  bool register_ = false;
  bool compareVersions_ = false;
};
