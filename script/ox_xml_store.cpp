#include "script/ox_xml_store.h"

uint32_t OxStoreAdd(OxXmlNode* store, const char* name, const char* value) {
  return XmlAddChild(store, name, value, nullptr);
}

uint32_t OxStoreSet(OxXmlNode* store, const char* name, const char* value) {
  OxXmlNode* entry = nullptr;
  uint32_t rc = XmlFindChildElement(store, name, &entry);
  if (rc != OX_OK) return rc;
  if (!entry) return XmlAddChild(store, name, value, nullptr);
  if (!value) return OX_OK;
  return XmlSetText(entry, value);
}

bool OxStoreLookup(OxXmlNode* store, const char* name, const char** value) {
  OxXmlNode* entry = nullptr;
  if (XmlFindChildElement(store, name, &entry) != OX_OK || !entry) return false;
  const char* text = nullptr;
  if (XmlText(entry, &text) != OX_OK) return false;
  *value = text ? text : "";
  return true;
}
