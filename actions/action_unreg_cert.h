// The UnRegCert element: removes from a system store every certificate that is
// bound to a private key and passes all the filters below.
//
//   attribute  required      meaning
//   StoreName  yes, a text   the store, named as for RegCertFile
//   CertType   yes, a text   key types to remove: contains "RSA", "SM2", "ECC" (case-sensitive;
//                            a certificate the parser does not understand counts as RSA)
//   KeySpec    yes, a text   key usages: contains "KEYEXCHANGE", "SIGNATURE" (case-sensitive);
//                            a key of any other usage passes
//   CspName    no            the key's provider, ignoring case; empty or absent: any
//   CntName    no            the key's container, ignoring case; empty or absent: any
//
// Description: "$[store]" by StoreName, then "$[src]" by CertType. Fails only
// when the store cannot be opened or a removal cannot be saved.
#pragma once

#include <cstdint>

#include "script/ox_action.h"
#include "script/ox_action_kind.h"
#include "script/ox_script_schema.h"
#include "script/ox_text.h"

class COxActionUnRegCert : public COxAction {
 public:
  static constexpr OxActionKind kKind = {OX_ELEMENT_UN_REG_CERT, OX_FAILURE_STOPS};
  COxActionUnRegCert() = default;

 protected:
  const char* ElementName() const override { return kKind.elementName; }
  uint32_t ReadAttributes(const COxXmlConfigItem& item) override;
  uint32_t FillDescription(COxText* text) override;
  uint32_t Run(COxSetupInfo* setup) override;

 private:
  COxText store_;
  COxText certType_;
  COxText keySpec_;
  COxText provider_;
  COxText container_;
};
