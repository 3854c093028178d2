#include "script/ox_xml_config_item.h"

#include <new>
#include <string.h>

#include "support/ox_common.h"

namespace {

// The "%u" reading with a defined answer for every text: blanks, an optional
// '+', then digits up to the first other character; too large saturates.
uint32_t ReadUnsigned(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f') ++p;
  if (*p == '+') ++p;
  uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const uint32_t digit = static_cast<uint32_t>(*p - '0');
    if (value > (0xFFFFFFFFu - digit) / 10u) return 0xFFFFFFFFu;
    value = value * 10u + digit;
  }
  return value;
}

}  // namespace

COxXmlConfigItem::COxXmlConfigItem(OxXmlNode* element, int32_t encodingIndex, uint32_t languageCode,
                                   COxXmlConfigItem* parent)
    : element_(element), encodingIndex_(encodingIndex), languageCode_(languageCode), parent_(parent) {
  const char* tag = nullptr;
  if (!element_ || XmlName(element_, &tag) != OX_OK) return;
  uint32_t count = 0;
  if (XmlChildElements(element_, nullptr, &count) != OX_OK || count == 0) return;
  children_ = new (std::nothrow) COxXmlConfigItem*[count];
  if (!children_) return;
  OxXmlNode* child = nullptr;
  for (XmlFirstChildElement(element_, &child); child && childCount_ < count;
       XmlNextSiblingElement(child, &child)) {
    COxXmlConfigItem* item = new (std::nothrow) COxXmlConfigItem(child, encodingIndex_, languageCode_, this);
    if (item) children_[childCount_++] = item;
  }
}

COxXmlConfigItem::~COxXmlConfigItem() {
  for (uint32_t i = 0; i < childCount_; ++i) delete children_[i];
  delete[] children_;
}

uint32_t COxXmlConfigItem::CodePage() const { return OxScriptCodePage(encodingIndex_); }

COxXmlConfigItem* COxXmlConfigItem::Child(uint32_t index) const {
  return index < childCount_ ? children_[index] : nullptr;
}

const char* COxXmlConfigItem::NameBytes() const {
  const char* tag = nullptr;
  if (!element_ || XmlName(element_, &tag) != OX_OK) return nullptr;
  return tag;
}

uint32_t COxXmlConfigItem::GetName(COxText* name) const {
  const char* tag = NameBytes();
  if (!tag || !name) return OX_E_INVALID_ARG;
  name->Assign(COxText(tag, CodePage()));
  return OX_OK;
}

uint32_t COxXmlConfigItem::GetAttribute(const char* name, COxText* value) const {
  if (!element_) return OX_OK;
  if (!name || !value) return OX_E_INVALID_ARG;
  const char* bytes = nullptr;
  uint32_t rc = XmlAttribute(element_, name, &bytes);
  if (rc != OX_OK) return rc;
  value->Assign(COxText(bytes, CodePage()));
  return OX_OK;
}

uint32_t COxXmlConfigItem::GetAttributeUInt(const char* name) const {
  const char* bytes = nullptr;
  if (!element_ || !name || XmlAttribute(element_, name, &bytes) != OX_OK) return 0;
  return ReadUnsigned(bytes);
}

bool COxXmlConfigItem::GetAttributeBool(const char* name, bool defaultValue) const {
  const char* bytes = nullptr;
  if (!element_ || !name || XmlAttribute(element_, name, &bytes) != OX_OK) return defaultValue;
  return OxStrICmpA(bytes, "true") == 0;
}

const char* COxXmlConfigItem::TextLanguageName(uint32_t languageCode) {
  switch (languageCode) {
    case OX_LANG_CHINESE_SIMPLIFIED:
    case OX_LANG_FRENCH:
      return "zh_cn";
    case OX_LANG_CHINESE_TRADITIONAL:
      return "zh_tw";
    default:
      // The languages of the system-language table beyond French have no
      // texts of their own in a script; they read English, as the script's
      // stores do, rather than no description at all.
      return languageCode <= 11 ? "en_us" : "zh_cn";
  }
}

uint32_t COxXmlConfigItem::GetText(COxText* text) const {
  if (!element_) return OX_OK;
  if (!text) return OX_E_INVALID_ARG;
  const char* own = nullptr;
  uint32_t rc = XmlText(element_, &own);
  if (rc != OX_OK) return rc;
  if (own) {
    text->Assign(COxText(own, CodePage()));
    return OX_OK;
  }
  const char* language = TextLanguageName(languageCode_);
  for (uint32_t i = 0; i < childCount_; ++i) {
    const char* tag = children_[i]->NameBytes();
    if (!tag || strcmp(tag, language) != 0) continue;
    if ((rc = children_[i]->GetText(text)) != OX_OK) return rc;
  }
  return OX_OK;
}

COxXmlConfigItem* COxXmlConfigItem::FindChild(const char* name) const {
  if (!name) return nullptr;
  for (uint32_t i = 0; i < childCount_; ++i) {
    const char* tag = children_[i]->NameBytes();
    if (tag && strcmp(tag, name) == 0) return children_[i];
  }
  return nullptr;
}
