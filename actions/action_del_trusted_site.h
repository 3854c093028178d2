// The DelTrustedSite element: removes Url from the Trusted Sites zone; every
// answer of the platform, a pattern that was not mapped included, is passed
// on (attributes: ox_trusted_site_action.h).
#pragma once

#include "actions/ox_trusted_site_action.h"

class COxActionDelTrustedSite : public COxTrustedSiteAction {
 public:
  COxActionDelTrustedSite() = default;

 protected:
  const char* ElementName() const override { return "DelTrustedSite"; }
  uint32_t Run(COxSetupInfo* setup) override;
};
