#include "actions/action_reg_cert_file.h"

#include "actions/cert/ox_cert_store.h"
#include "engine/result_codes.h"
#include "script/ox_xml_config_item.h"

uint32_t COxActionRegCertFile::ReadAttributes(const COxXmlConfigItem& item) {
  uint32_t result = ReadRequiredText(item, "Src", &source_);
  if (result != OX_OK) return result;
  result = item.GetAttribute("StoreName", &store_);
  if (result == OX_E_XML_NO_ATTRIBUTE) {
    store_.AssignWide(L"MY");
    return OX_OK;
  }
  if (result != OX_OK) return result;
  return store_.IsEmpty() ? OX_E_INVALID_ARG : OX_OK;
}

uint32_t COxActionRegCertFile::FillDescription(COxText* text) {
  text->Replace(L"$[src]", source_.Wide());
  text->Replace(L"$[store]", store_.Wide());
  return OX_OK;
}

uint32_t COxActionRegCertFile::Run(COxSetupInfo*) { return OxCertImportFile(source_.Wide(), store_.Wide()); }
