// What the AddTrustedSite and DelTrustedSite elements share.
//
//   attribute  required      meaning
//   Url        yes, a text   a zone-mapping pattern: "https://www.example.com", "*.example.com"
//
// Description: "$[url]". Execute maps the pattern in the Trusted Sites zone
// (ox_trusted_site.h) with COM initialised on the calling thread.
#pragma once

#include <cstdint>

#include "actions/ox_trusted_site.h"
#include "script/ox_action.h"
#include "script/ox_text.h"

class COxTrustedSiteAction : public COxAction {
 public:
  // The zone objects that Execute uses; the platform's unless a test says.
  void UseZoneObjects(const OxZoneObjects& objects) { objects_ = &objects; }
  const COxText& Url() const { return url_; }

 protected:
  uint32_t ReadAttributes(const COxXmlConfigItem& item) override;
  uint32_t FillDescription(COxText* text) override;
  // The mapping's answer with COM initialised around it.
  uint32_t Map(int32_t remove);

 private:
  COxText url_;
  const OxZoneObjects* objects_ = &OxPlatformZoneObjects();
};
