#include "actions/action_unreg_cert.h"

#include "actions/cert/ox_cert_store.h"
#include "core/result_codes.h"
#include "script/ox_xml_config_item.h"

uint32_t COxActionUnRegCert::ReadAttributes(const COxXmlConfigItem& item) {
  uint32_t result = ReadRequiredText(item, "StoreName", &store_);
  if (result != OX_OK) return result;
  if ((result = ReadRequiredText(item, "CertType", &certType_)) != OX_OK) return result;
  if ((result = ReadRequiredText(item, "KeySpec", &keySpec_)) != OX_OK) return result;
  if ((result = ReadOptionalText(item, "CspName", &provider_)) != OX_OK) return result;
  return ReadOptionalText(item, "CntName", &container_);
}

uint32_t COxActionUnRegCert::FillDescription(COxText* text) {
  text->Replace(L"$[store]", store_.Wide());
  text->Replace(L"$[src]", certType_.Wide());
  return OX_OK;
}

uint32_t COxActionUnRegCert::Run(COxSetupInfo*) {
  const wchar_t* container = container_.IsEmpty() ? nullptr : container_.Wide();
  const wchar_t* provider = provider_.IsEmpty() ? nullptr : provider_.Wide();
  return OxCertRemoveFromStore(container, store_.Wide(), OxCertTypeMask(certType_.Wide()),
                               OxCertKeySpecMask(keySpec_.Wide()), provider);
}
