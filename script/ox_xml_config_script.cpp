// The setup script document: load, parse into the variable store, values and
// action lists. Built-ins and expansion are in ox_script_variables.cpp.
#include "script/ox_xml_config_script.h"

#include <initializer_list>
#include <new>
#include <string.h>

#include "script/ox_script_shape.h"
#include "script/ox_script_values.h"
#include "script/ox_xml_config_item.h"
#include "script/ox_xml_store.h"
#include "support/ox_common.h"

namespace {

// FindItem looks at no more children of Config than this; a script with more
// finds nothing at all rather than a list cut at an arbitrary point.
constexpr uint32_t kMaxConfigChildren = 128;

uint32_t AddToStore(void* store, const char* name, const char* value) {
  return OxStoreAdd(static_cast<OxXmlNode*>(store), name, value);
}

uint32_t SetInStore(void* store, const char* name, const char* value) {
  return OxStoreSet(static_cast<OxXmlNode*>(store), name, value);
}

}  // namespace

const char* OxScriptLanguageName(uint32_t languageCode) {
  switch (languageCode) {
    case OX_LANG_CHINESE_SIMPLIFIED:
      return "zh_cn";
    case OX_LANG_CHINESE_TRADITIONAL:
      return "zh_tw";
    default:
      return "en_us";
  }
}

uint32_t OxForEachScriptValue(OxXmlNode* document, const char* languageName, OxScriptValueFn visit,
                              void* context) {
  OxXmlNode* config = nullptr;
  uint32_t rc = XmlFindChildElement(document, "Config", &config);
  if (rc != OX_OK) return rc;
  if (!config) return OX_E_INVALID_ARG;

  OxXmlNode* section = nullptr;
  for (XmlFirstChildElement(config, &section); section; XmlNextSiblingElement(section, &section)) {
    const char* sectionTag = nullptr;
    if ((rc = XmlName(section, &sectionTag)) != OX_OK) return rc;
    const bool plain = strcmp(sectionTag, "SetupInfo") == 0 || strcmp(sectionTag, "CustomInfo") == 0;
    const bool localized =
        strcmp(sectionTag, "CustomString") == 0 || strcmp(sectionTag, "ActionDescString") == 0;
    if (!plain && !localized) continue;

    OxXmlNode* entry = nullptr;
    for (XmlFirstChildElement(section, &entry); entry; XmlNextSiblingElement(entry, &entry)) {
      const char* name = nullptr;
      if ((rc = XmlName(entry, &name)) != OX_OK) return rc;
      if (plain) {
        const char* value = nullptr;
        if ((rc = XmlText(entry, &value)) != OX_OK || (rc = visit(context, name, value)) != OX_OK) return rc;
        continue;
      }
      OxXmlNode* language = nullptr;
      for (XmlFirstChildElement(entry, &language); language; XmlNextSiblingElement(language, &language)) {
        const char* languageTag = nullptr;
        if ((rc = XmlName(language, &languageTag)) != OX_OK) return rc;
        if (strcmp(languageTag, languageName) != 0) continue;
        const char* value = nullptr;
        if ((rc = XmlText(language, &value)) != OX_OK || (rc = visit(context, name, value)) != OX_OK)
          return rc;
      }
    }
  }
  return OX_OK;
}

COxXmlConfigScript::COxXmlConfigScript() { ReadLanguage(); }

COxXmlConfigScript::~COxXmlConfigScript() { Clear(); }

void COxXmlConfigScript::ReadLanguage() {
  uint32_t code = 0;
  if (OxGetSystemLanguage(&code) == OX_OK) languageCode_ = code;
}

void COxXmlConfigScript::Clear() {
  OxFree(&rawText_);
  rawLength_ = 0;
  for (OxXmlNode** document : {&sourceDocument_, &expandedDocument_, &variableStore_, &settingsStore_}) {
    if (*document) XmlFree(*document);
    *document = nullptr;
  }
  encodingIndex_ = -1;
  builtinValues_.clear();
  overrides_.clear();
  ReadLanguage();
}

bool COxXmlConfigScript::SetOverride(const char* name, const wchar_t* value) {
  if (!name || !*name || !value) return false;
  for (auto& entry : overrides_) {
    if (entry.first == name) {
      entry.second = value;
      return true;
    }
  }
  overrides_.emplace_back(name, value);
  return true;
}

uint32_t COxXmlConfigScript::SetOverrides(OxXmlNode* store) {
  for (const auto& entry : overrides_) {
    char* bytes = nullptr;
    if (!OxWideToBytes(entry.second.c_str(), CodePage(), &bytes)) return OX_E_INVALID_DATA;
    const uint32_t rc = OxStoreSet(store, entry.first.c_str(), bytes);
    OxFreeText(&bytes);
    if (rc != OX_OK) return rc;
  }
  return OX_OK;
}

uint32_t COxXmlConfigScript::Load(const char* path) {
  Clear();
  problem_.clear();
  if (!path || !*path) return OX_E_INVALID_ARG;

  uint32_t rc = OxReadFileA(path, &rawText_, &rawLength_);
  if (rc != OX_OK) {
    rawText_ = nullptr;
    rawLength_ = 0;
    return rc;
  }

  // Only a byte-order mark is dropped; the text itself is not converted, so a
  // UTF-16 file does not parse.
  uint32_t mark = 0;
  if (rawLength_ >= 3 && rawText_[0] == 0xEF && rawText_[1] == 0xBB && rawText_[2] == 0xBF)
    mark = 3;
  else if (rawLength_ >= 2 && rawText_[0] == 0xFE && rawText_[1] == 0xFF)
    mark = 2;
  if (mark) {
    memmove(rawText_, rawText_ + mark, rawLength_ - mark + 1u);  // with the terminator
    rawLength_ -= mark;
  }
  return Parse();
}

uint32_t COxXmlConfigScript::Parse() {
  const char* text = reinterpret_cast<const char*>(rawText_);
  if (!OxCheckScriptShape(text, rawLength_, &problem_)) return OX_E_INVALID_DATA;
  // The parser takes any bytes (and a broken sequence may swallow the markup
  // after it); a name made of them would reach the disk with replacement
  // characters.
  uint32_t offset = 0;
  const std::string declared = OxDeclaredEncoding(text, rawLength_);
  if (OxScriptCodePage(OxScriptEncodingIndex(declared.c_str())) == 65001 &&
      !OxIsValidUtf8(rawText_, rawLength_, &offset)) {
    problem_ = "the script is declared UTF-8, but byte " + std::to_string(offset) +
               " (after the byte-order mark) is not UTF-8";
    return OX_E_INVALID_DATA;
  }
  uint32_t rc = XmlParse(text, rawLength_, &sourceDocument_);
  if (rc != OX_OK) return rc;
  if ((rc = XmlGetEncoding(sourceDocument_, &encodingIndex_)) != OX_OK) return rc;
  if ((rc = XmlNewDocument(encodingIndex_, &variableStore_)) != OX_OK) return rc;
  if ((rc = XmlNewDocument(encodingIndex_, &settingsStore_)) != OX_OK) return rc;
  return OxForEachScriptValue(sourceDocument_, OxScriptLanguageName(languageCode_), AddToStore,
                              variableStore_);
}

uint32_t COxXmlConfigScript::SetScriptValues(OxXmlNode* document, OxXmlNode* store) {
  return OxForEachScriptValue(document, OxScriptLanguageName(languageCode_), SetInStore, store);
}

uint32_t COxXmlConfigScript::GetValue(const char* name, COxText* value) const {
  if (!name || !value) return OX_E_INVALID_ARG;
  const char* bytes = nullptr;
  if (!settingsStore_ || !OxStoreLookup(settingsStore_, name, &bytes)) return OX_E_NOT_FOUND;
  value->Assign(COxText(bytes, CodePage()));
  return OX_OK;
}

COxXmlConfigItem* COxXmlConfigScript::FindItem(const char* nameValue, const char* tag) const {
  if (!expandedDocument_) return nullptr;
  OxXmlNode* config = nullptr;
  if (XmlFindChildElement(expandedDocument_, "Config", &config) != OX_OK || !config) return nullptr;

  OxXmlNode* children[kMaxConfigChildren];
  uint32_t count = kMaxConfigChildren;
  if (XmlChildElements(config, children, &count) != OX_OK) return nullptr;

  for (uint32_t i = 0; i < count; ++i) {
    const char* childTag = nullptr;
    if (XmlName(children[i], &childTag) != OX_OK) return nullptr;
    if (tag && strcmp(childTag, tag) != 0) continue;
    if (nameValue) {
      const char* childName = nullptr;
      if (XmlAttribute(children[i], "name", &childName) != OX_OK || strcmp(childName, nameValue) != 0)
        continue;
    }
    return new (std::nothrow) COxXmlConfigItem(children[i], encodingIndex_, languageCode_, nullptr);
  }
  return nullptr;
}
