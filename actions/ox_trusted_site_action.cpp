#include "actions/ox_trusted_site_action.h"

#include "actions/ox_com.h"
#include "engine/result_codes.h"
#include "script/ox_xml_config_item.h"

uint32_t COxTrustedSiteAction::ReadAttributes(const COxXmlConfigItem& item) {
  return ReadRequiredText(item, "Url", &url_);
}

uint32_t COxTrustedSiteAction::FillDescription(COxText* text) {
  text->Replace(L"$[url]", url_.Wide());
  return OX_OK;
}

uint32_t COxTrustedSiteAction::Map(int32_t remove) {
  // The thread's COM state is the driver's; this step leaves it as it was.
  OxScopedComApartment com;
  return OxSetTrustedSiteMapping(url_.Wide(), remove, *objects_);
}
