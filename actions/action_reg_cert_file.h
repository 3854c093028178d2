// The RegCertFile element: imports one DER certificate file from the package
// into a system certificate store.
//
//   attribute  required      default  meaning
//   Src        yes, a text   -        the certificate file (one DER certificate; text and
//                                     container formats are refused by the platform)
//   StoreName  no; not empty "MY"     the store: "MY" (current user), "ROOT", "TRUST", "CA"
//                                     (local machine, any case), any other name a current
//                                     user's store of that name, created when missing
//
// Description: "$[src]", then "$[store]". Importing a certificate that is in
// the store already keeps one copy and its properties.
#pragma once

#include <cstdint>

#include "script/ox_action.h"
#include "script/ox_action_kind.h"
#include "script/ox_script_schema.h"
#include "script/ox_text.h"

class COxActionRegCertFile : public COxAction {
 public:
  static constexpr OxActionKind kKind = {OX_ELEMENT_REG_CERT_FILE, OX_FAILURE_STOPS};
  COxActionRegCertFile() = default;

  const COxText& Source() const { return source_; }
  const COxText& StoreName() const { return store_; }

 protected:
  const char* ElementName() const override { return kKind.elementName; }
  uint32_t ReadAttributes(const COxXmlConfigItem& item) override;
  uint32_t FillDescription(COxText* text) override;
  uint32_t Run(COxSetupInfo* setup) override;

 private:
  COxText source_;
  COxText store_;
};
