// The DelTrustedSite element: removes Url from the Trusted Sites zone; every
// answer of the platform, a pattern that was not mapped included, is passed
// on (attributes: ox_trusted_site_action.h).
#pragma once

#include "actions/ox_trusted_site_action.h"
#include "script/ox_action_kind.h"
#include "script/ox_script_schema.h"

class COxActionDelTrustedSite : public COxTrustedSiteAction {
 public:
  static constexpr OxActionKind kKind = {OX_ELEMENT_DEL_TRUSTED_SITE, OX_FAILURE_EXCUSED};
  COxActionDelTrustedSite() = default;

 protected:
  const char* ElementName() const override { return kKind.elementName; }
  uint32_t Run(COxSetupInfo* setup) override;
};
