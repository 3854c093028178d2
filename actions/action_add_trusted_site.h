// The AddTrustedSite element: puts Url into the Trusted Sites zone. A pattern
// the zone already holds counts as added (attributes: ox_trusted_site_action.h).
#pragma once

#include "actions/ox_trusted_site_action.h"
#include "script/ox_action_kind.h"
#include "script/ox_script_schema.h"

class COxActionAddTrustedSite : public COxTrustedSiteAction {
 public:
  static constexpr OxActionKind kKind = {OX_ELEMENT_ADD_TRUSTED_SITE, OX_FAILURE_EXCUSED};
  COxActionAddTrustedSite() = default;

 protected:
  const char* ElementName() const override { return kKind.elementName; }
  uint32_t Run(COxSetupInfo* setup) override;
};
