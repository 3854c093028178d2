// The AddTrustedSite element: puts Url into the Trusted Sites zone. A pattern
// the zone already holds counts as added (attributes: ox_trusted_site_action.h).
#pragma once

#include "actions/ox_trusted_site_action.h"

class COxActionAddTrustedSite : public COxTrustedSiteAction {
 public:
  COxActionAddTrustedSite() = default;

 protected:
  const char* ElementName() const override { return "AddTrustedSite"; }
  uint32_t Run(COxSetupInfo* setup) override;
};
