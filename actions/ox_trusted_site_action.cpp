#include "actions/ox_trusted_site_action.h"

#include <string>

#include "actions/ox_com.h"
#include "core/result_codes.h"
#include "script/ox_xml_config_item.h"
#include "support/ox_undo_recorder.h"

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
  if (IOxUndoRecorder* recorder = OxActiveUndoRecorder()) {
    OxUndoEntry entry;
    entry.kind = OxUndoKind::kZoneMapping;
    entry.path = url_.Wide();
    bool mapped = false;
    const uint32_t asked = OxTrustedSiteIsMapped(url_.Wide(), &mapped, *objects_);
    if (asked != OX_OK) {
      // Without the list the mapping before is unknown: the undo leaves the
      // zone as this step leaves it.
      entry.kind = OxUndoKind::kNote;
      entry.path = L"the platform does not list the zone's mappings: the mapping of " +
                   std::wstring(url_.Wide()) + L" stays as the step leaves it";
    }
    entry.existed = mapped ? 1 : 0;
    recorder->Record(entry);
  }
  return OxSetTrustedSiteMapping(url_.Wide(), remove, *objects_);
}
