// The DelRegister element: deletes one registry value, or, without a value
// name, a whole key with everything below it, in the 32-bit or 64-bit view.
//
//   attribute  required      default  meaning
//   Root       yes, a text   -        one of the five root names of AddRegister, exactly as written
//   SubKey     yes, a text   -        key path below the root; a path with an empty part is refused
//   ValueName  no            empty    the value to delete; empty or absent: the whole key tree
//   Key64      no            false    "true" (any case): the 64-bit view, else the 32-bit one
//   os         no            -        "os64" / "os32": run only on that system
//
// Description: "$[path]" is Root\SubKey\ValueName as written; then
// " m_b64Key=true" or " m_b64Key=false".
#pragma once

#include <cstdint>

#include "script/ox_action.h"
#include "script/ox_action_kind.h"
#include "script/ox_script_schema.h"
#include "script/ox_text.h"
#include "support/ox_scoped.h"

class COxActionDelRegister : public COxAction {
 public:
  // A value or key that is not there is already deleted.
  static constexpr OxActionKind kKind = {OX_ELEMENT_DEL_REGISTER, OxFailureExcusedOn(ERROR_FILE_NOT_FOUND)};
  COxActionDelRegister() = default;

 protected:
  const char* ElementName() const override { return kKind.elementName; }
  bool AcceptsOsFilter() const override { return true; }
  uint32_t ReadAttributes(const COxXmlConfigItem& item) override;
  uint32_t FillDescription(COxText* text) override;
  uint32_t Run(COxSetupInfo* setup) override;

 private:
  uint32_t Delete();

  // Kept off like the file actions; the registry view follows Key64 alone.
  ScopedRedirectionOff redirection_;
  COxText rootName_;
  COxText subKey_;
  COxText valueName_;
  bool view64_ = false;
};
