// COxXmlConfigItem: one element of the expanded setup script with items for
// its whole subtree, built at construction. Reads attributes and localized
// texts; every value comes out of the script's code page as a COxText.
//
// An item points into the expanded document of the script that made it and
// must be deleted before that script loads, clears or expands again. Items
// handed out by COxXmlConfigScript::FindItem belong to the caller.
#pragma once

#include <cstdint>

#include "core/ox_object.h"
#include "script/ox_text.h"
#include "script/ox_xml.h"

class COxXmlConfigItem : public COxObject {
 public:
  // Builds a child item for every child element of element, recursively. A
  // null element gives an item without children whose readers answer their
  // "no element" results.
  COxXmlConfigItem(OxXmlNode* element, int32_t encodingIndex, uint32_t languageCode,
                   COxXmlConfigItem* parent);
  ~COxXmlConfigItem() override;

  // 0 and the value in *value (an empty value empties it); OX_E_XML_NO_ATTRIBUTE
  // when the attribute is absent (then *value is untouched). Without an
  // element: 0 and *value untouched. OX_E_INVALID_ARG without name or value.
  uint32_t GetAttribute(const char* name, COxText* value) const;
  // The attribute read as an unsigned decimal number: leading blanks are
  // skipped, an optional '+' accepted, digits read up to the first other
  // character ("12abc" gives 12); a value past 4294967295 gives 4294967295.
  // 0 without element, for an absent attribute, or text that does not start
  // with a number ("abc", "-3").
  uint32_t GetAttributeUInt(const char* name) const;
  // defaultValue without element or for an absent attribute; 1 when the value
  // is "true" ignoring case; 0 for any other value ("yes" and "1" included).
  bool GetAttributeBool(const char* name, bool defaultValue) const;
  // The localized text of the element: its own text when it has one;
  // otherwise the text of its children named after the item's language (the
  // last such child wins), *text untouched when there is none. Language
  // codes: 0, 3 and above 11 read "zh_cn", 2 "zh_tw", 1 and 4 to 11 "en_us".
  // 0, or the XML layer's code. Without an element: 0.
  uint32_t GetText(COxText* text) const;
  // The first child item whose tag equals name exactly, or null.
  COxXmlConfigItem* FindChild(const char* name) const;

  // The element's tag. 0, or OX_E_INVALID_ARG without element.
  uint32_t GetName(COxText* name) const;
  // The tag as the script's bytes; null without element.
  const char* NameBytes() const;

  OxXmlNode* Element() const { return element_; }
  int32_t EncodingIndex() const { return encodingIndex_; }
  uint32_t CodePage() const;
  uint32_t LanguageCode() const { return languageCode_; }
  COxXmlConfigItem* Parent() const { return parent_; }
  uint32_t ChildCount() const { return childCount_; }
  // Null for an index past the children.
  COxXmlConfigItem* Child(uint32_t index) const;

  // The child being visited; the driver sets and advances it while it walks
  // an action list. 0 after construction.
  uint32_t Cursor() const { return cursor_; }
  void SetCursor(uint32_t cursor) { cursor_ = cursor; }

  // The language child name GetText reads for a language code.
  static const char* TextLanguageName(uint32_t languageCode);

 private:
  OxXmlNode* element_;
  int32_t encodingIndex_;
  uint32_t languageCode_;
  COxXmlConfigItem* parent_;
  COxXmlConfigItem** children_ = nullptr;
  uint32_t childCount_ = 0;
  uint32_t cursor_ = 0;
};
