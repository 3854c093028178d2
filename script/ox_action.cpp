#include "script/ox_action.h"

#include <wchar.h>

#include "script/ox_xml_config_item.h"
#include "support/ox_common.h"

uint32_t COxAction::LoadAttributes(int32_t force) {
  if (!item_) {
    loaded_ = 0;
    return OX_E_INVALID_ARG;
  }
  if (loaded_ == 1 && force != 1) return OX_OK;

  uint32_t rc = ReadAttributes(*item_);
  if (rc == OX_OK && AcceptsOsFilter()) {
    // Emptied first, so a forced reading never keeps a stale filter.
    os_.Clear();
    item_->GetAttribute("os", &os_);
  }
  loaded_ = rc == OX_OK ? 1 : 0;
  return rc;
}

uint32_t COxAction::Describe(COxXmlConfigItem* descriptions, COxSetupInfo* setup, COxText* text) {
  (void)setup;
  uint32_t rc = LoadAttributes(0);
  if (rc != OX_OK) return rc;
  if (!descriptions || !text) return OX_E_INVALID_ARG;
  COxXmlConfigItem* pattern = descriptions->FindChild(ElementName());
  if (!pattern) return OX_E_NO_DESCRIPTION;

  // Built apart from *text: the caller's text still holds the previous
  // step's description, which must not show through a template that lacks
  // the chosen language.
  COxText description;
  if ((rc = pattern->GetText(&description)) != OX_OK) return rc;
  if ((rc = FillDescription(&description)) != OX_OK) return rc;
  text->Assign(description);
  return OX_OK;
}

bool COxAction::OsFilterLetsRun() const {
  if (os_.IsEmpty()) return true;
  if (wcscmp(os_.Wide(), L"os64") == 0) return OxIsOs64Bit() != 0;
  if (wcscmp(os_.Wide(), L"os32") == 0) return OxIsOs64Bit() == 0;
  return false;
}

uint32_t COxAction::Execute(COxSetupInfo* setup) {
  uint32_t rc = LoadAttributes(0);
  if (rc != OX_OK) return rc;
  if (AcceptsOsFilter() && !OsFilterLetsRun()) return OX_OK;
  return Run(setup);
}

uint32_t COxAction::ReadRequiredText(const COxXmlConfigItem& item, const char* name, COxText* value) {
  uint32_t rc = item.GetAttribute(name, value);
  if (rc != OX_OK) return rc;
  return value->IsEmpty() ? OX_E_INVALID_ARG : OX_OK;
}

uint32_t COxAction::ReadOptionalText(const COxXmlConfigItem& item, const char* name, COxText* value) {
  uint32_t rc = item.GetAttribute(name, value);
  return rc == OX_E_XML_NO_ATTRIBUTE ? OX_OK : rc;
}
