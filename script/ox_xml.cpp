// The XML access layer on TinyXML, with the library's default settings.
#include "script/ox_xml.h"

#include <new>
#include <string.h>

#include "support/ox_common.h"
#include "support/ox_failure_context.h"
#include "tinyxml.h"

namespace {

struct EncodingRow {
  const char* name;
  uint32_t codePage;
};

// Index order is the table order.
const EncodingRow kEncodings[] = {
    {"utf-8", 65001},
    {"gbk", 936},
    {"GB18030", 936},
    {"gb2312", 936},
};
constexpr int32_t kEncodingCount = sizeof(kEncodings) / sizeof(kEncodings[0]);

TiXmlNode* AsTi(OxXmlNode* node) { return reinterpret_cast<TiXmlNode*>(node); }
OxXmlNode* AsOx(TiXmlNode* node) { return reinterpret_cast<OxXmlNode*>(node); }

TiXmlElement* AsElement(OxXmlNode* node) { return node ? AsTi(node)->ToElement() : nullptr; }

}  // namespace

int32_t OxScriptEncodingIndex(const char* encodingName) {
  if (!encodingName) return -1;
  for (int32_t i = 0; i < kEncodingCount; ++i) {
    if (OxStrICmpA(encodingName, kEncodings[i].name) == 0) return i;
  }
  return -1;
}

uint32_t OxScriptCodePage(int32_t encodingIndex) {
  if (encodingIndex < 0 || encodingIndex >= kEncodingCount) return 0;
  return kEncodings[encodingIndex].codePage;
}

const char* OxScriptEncodingName(int32_t encodingIndex) {
  if (encodingIndex < 0 || encodingIndex >= kEncodingCount) return "";
  return kEncodings[encodingIndex].name;
}

uint32_t XmlParse(const char* text, uint32_t length, OxXmlNode** document) {
  if (!text || !document) return OX_E_INVALID_ARG;
  *document = nullptr;

  // The parser reads up to a terminator. Whether the caller's text has one
  // right after length bytes cannot be checked without reading past them, so
  // the parser always gets a terminated copy.
  char* copy = nullptr;
  if (OxAlloc(&copy, nullptr, static_cast<size_t>(length) + 1u) != OX_OK) return OX_E_NO_MEMORY;
  memcpy(copy, text, length);
  const char* input = copy;

  TiXmlDocument* parsed = nullptr;
  uint32_t rc = OX_OK;
  try {
    parsed = new TiXmlDocument();
    parsed->Parse(input);
    if (parsed->Error()) {
      rc = OX_E_XML_PARSE;
      // Where and what, as the parser says it: the caller names the file.
      wchar_t detail[256];
      OxFormatW(detail, 256, L"line %d, column %d: %hs", parsed->ErrorRow(), parsed->ErrorCol(),
                parsed->ErrorDesc());
      OxNoteFailure(L"parsing the XML", L"", rc);
      OxNoteFailureDetail(detail);
    }
  } catch (const std::bad_alloc&) {
    rc = OX_E_NO_MEMORY;
  }
  OxFree(&copy);
  if (rc != OX_OK) {
    delete parsed;
    return rc;
  }
  *document = AsOx(parsed);
  return OX_OK;
}

uint32_t XmlGetEncoding(OxXmlNode* document, int32_t* encodingIndex) {
  if (!document || !encodingIndex) return OX_E_INVALID_ARG;
  TiXmlNode* first = AsTi(document)->FirstChild();
  TiXmlDeclaration* declaration = first ? first->ToDeclaration() : nullptr;
  if (!declaration) return OX_E_INVALID_DATA;
  *encodingIndex = OxScriptEncodingIndex(declaration->Encoding());
  return OX_OK;
}

uint32_t XmlNewDocument(int32_t encodingIndex, OxXmlNode** document) {
  if (!document) return OX_E_INVALID_ARG;
  *document = nullptr;
  TiXmlDocument* created = nullptr;
  try {
    created = new TiXmlDocument();
    created->LinkEndChild(new TiXmlDeclaration("1.0", OxScriptEncodingName(encodingIndex), ""));
  } catch (const std::bad_alloc&) {
    delete created;
    return OX_E_NO_MEMORY;
  }
  *document = AsOx(created);
  return OX_OK;
}

uint32_t XmlFree(OxXmlNode* document) {
  if (!document) return OX_E_INVALID_ARG;
  TiXmlNode* node = AsTi(document);
  // Only whole documents are freed here; a node inside one belongs to it.
  if (!node->ToDocument()) return OX_E_INVALID_ARG;
  delete node->ToDocument();
  return OX_OK;
}

uint32_t XmlChildElements(OxXmlNode* node, OxXmlNode** array, uint32_t* count) {
  if (!node || !count) return OX_E_INVALID_ARG;
  uint32_t found = 0;
  for (TiXmlElement* child = AsTi(node)->FirstChildElement(); child; child = child->NextSiblingElement())
    ++found;
  if (!array) {
    *count = found;
    return OX_OK;
  }
  if (*count < found) {
    *count = found;
    return OX_E_BUFFER_TOO_SMALL;
  }
  uint32_t index = 0;
  for (TiXmlElement* child = AsTi(node)->FirstChildElement(); child; child = child->NextSiblingElement())
    array[index++] = AsOx(child);
  *count = found;
  return OX_OK;
}

uint32_t XmlFindChild(OxXmlNode* node, const char* name, OxXmlNode** child) {
  if (!node || !name || !child) return OX_E_INVALID_ARG;
  *child = AsOx(AsTi(node)->FirstChild(name));
  return OX_OK;
}

uint32_t XmlFindChildElement(OxXmlNode* node, const char* name, OxXmlNode** child) {
  if (!node || !name || !child) return OX_E_INVALID_ARG;
  *child = AsOx(AsTi(node)->FirstChildElement(name));
  return OX_OK;
}

uint32_t XmlFirstChildElement(OxXmlNode* node, OxXmlNode** child) {
  if (!node || !child) return OX_E_INVALID_ARG;
  *child = AsOx(AsTi(node)->FirstChildElement());
  return OX_OK;
}

uint32_t XmlNextSiblingElement(OxXmlNode* node, OxXmlNode** next) {
  if (!node || !next) return OX_E_INVALID_ARG;
  *next = AsOx(AsTi(node)->NextSiblingElement());
  return OX_OK;
}

uint32_t XmlName(OxXmlNode* node, const char** name) {
  TiXmlElement* element = AsElement(node);
  if (!element || !name) return OX_E_INVALID_ARG;
  *name = element->Value();
  return OX_OK;
}

uint32_t XmlText(OxXmlNode* node, const char** text) {
  TiXmlElement* element = AsElement(node);
  if (!element || !text) return OX_E_INVALID_ARG;
  *text = element->GetText();
  return OX_OK;
}

uint32_t XmlAttribute(OxXmlNode* node, const char* name, const char** value) {
  TiXmlElement* element = AsElement(node);
  if (!element || !name || !value) return OX_E_INVALID_ARG;
  const char* found = element->Attribute(name);
  if (!found) return OX_E_XML_NO_ATTRIBUTE;
  *value = found;
  return OX_OK;
}

uint32_t XmlVisitValues(OxXmlNode* node, OxXmlValueVisitor visit, void* context) {
  TiXmlElement* element = AsElement(node);
  if (!element || !visit) return OX_E_INVALID_ARG;
  for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next())
    visit(context, attribute->Name(), attribute->Value());
  for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling()) {
    const TiXmlText* text = child->ToText();
    if (text) visit(context, nullptr, text->Value());
  }
  return OX_OK;
}

uint32_t XmlAddChild(OxXmlNode* parent, const char* tag, const char* text, OxXmlNode** element) {
  if (element) *element = nullptr;
  if (!parent || !tag) return OX_E_INVALID_ARG;
  TiXmlElement* added = nullptr;
  try {
    added = new TiXmlElement(tag);
    if (text) added->LinkEndChild(new TiXmlText(text));
  } catch (const std::bad_alloc&) {
    delete added;
    return OX_E_NO_MEMORY;
  }
  AsTi(parent)->LinkEndChild(added);
  if (element) *element = AsOx(added);
  return OX_OK;
}

uint32_t XmlSetText(OxXmlNode* element, const char* text) {
  TiXmlElement* target = AsElement(element);
  if (!target || !text) return OX_E_INVALID_ARG;
  try {
    if (TiXmlNode* first = target->FirstChild())
      first->SetValue(text);
    else
      target->LinkEndChild(new TiXmlText(text));
  } catch (const std::bad_alloc&) {
    return OX_E_NO_MEMORY;
  }
  return OX_OK;
}
