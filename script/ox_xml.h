// The XML access layer: the only code of the engine that touches the XML
// library. Documents and nodes are opaque handles; every text handed out
// points into the document and lives as long as it.
//
// Every operation answers a result code (core/result_codes.h).
#pragma once

#include <cstdint>

#include "core/result_codes.h"

// A document or any node in one (element, text, declaration, comment).
struct OxXmlNode;

// ---- script encodings --------------------------------------------------------

// Index of a declaration's encoding name, compared ignoring case: "utf-8" 0,
// "gbk" 1, "GB18030" 2, "gb2312" 3, anything else (or none) -1.
int32_t OxScriptEncodingIndex(const char* encodingName);
// The code page values of a script with that index are stored in: 65001 for
// 0, 936 for 1 to 3, CP_ACP (0) for anything else.
uint32_t OxScriptCodePage(int32_t encodingIndex);
// The encoding name written into a new document's declaration; "" for an
// index outside the table (such a declaration names no encoding).
const char* OxScriptEncodingName(int32_t encodingIndex);

// ---- documents -------------------------------------------------------------

// Parses the first length bytes of text (cut at an earlier NUL) into a new
// document; the library detects the encoding itself (byte-order mark, then the
// declaration). OX_E_INVALID_ARG, OX_E_NO_MEMORY, OX_E_XML_PARSE.
uint32_t XmlParse(const char* text, uint32_t length, OxXmlNode** document);
// The encoding index of the document's declaration, which must be its first
// child: OX_E_INVALID_ARG, OX_E_INVALID_DATA when the first child is not a
// declaration.
uint32_t XmlGetEncoding(OxXmlNode* document, int32_t* encodingIndex);
// A new document holding only a declaration with version "1.0" and the
// encoding name of the index. OX_E_INVALID_ARG, OX_E_NO_MEMORY.
uint32_t XmlNewDocument(int32_t encodingIndex, OxXmlNode** document);
// Deletes the document and everything in it. OX_E_INVALID_ARG for null.
uint32_t XmlFree(OxXmlNode* document);

// ---- reading -------------------------------------------------------------------

// Counts the node's child elements (other child nodes are skipped) into
// *count. With an array, *count is its capacity on the way in, and the
// elements are written in document order; an array that is too small gives
// OX_E_BUFFER_TOO_SMALL with the number needed in *count. OX_E_INVALID_ARG.
uint32_t XmlChildElements(OxXmlNode* node, OxXmlNode** array, uint32_t* count);
// The first child node whose value equals name (for an element its tag; a
// comment or text node of that value matches too); *child is null when there
// is none, which is not an error. OX_E_INVALID_ARG.
uint32_t XmlFindChild(OxXmlNode* node, const char* name, OxXmlNode** child);
// As XmlFindChild, but only elements match.
uint32_t XmlFindChildElement(OxXmlNode* node, const char* name, OxXmlNode** child);
// The first child element of node, and the next element after node among
// its siblings; null at the end, which is not an error. OX_E_INVALID_ARG.
uint32_t XmlFirstChildElement(OxXmlNode* node, OxXmlNode** child);
uint32_t XmlNextSiblingElement(OxXmlNode* node, OxXmlNode** next);
// The tag of an element. OX_E_INVALID_ARG when the node is not an element.
uint32_t XmlName(OxXmlNode* node, const char** name);
// The element's text (its first child when that is a text node), or null.
// OX_E_INVALID_ARG when the node is not an element.
uint32_t XmlText(OxXmlNode* node, const char** text);
// The value of an attribute. OX_E_INVALID_ARG when the node is not an element
// or no name is given, OX_E_XML_NO_ATTRIBUTE when the attribute is absent.
uint32_t XmlAttribute(OxXmlNode* node, const char* name, const char** value);

// Calls visit for every attribute of the element (name and value) and every
// text child (name null), in document order; the element's children are not
// visited. OX_E_INVALID_ARG when the node is not an element or no visitor is
// given.
using OxXmlValueVisitor = void (*)(void* context, const char* name, const char* value);
uint32_t XmlVisitValues(OxXmlNode* node, OxXmlValueVisitor visit, void* context);

// ---- writing -------------------------------------------------------------------

// Appends a new element with that tag (and a text node when text is given)
// as the parent's last child; *element may be null when not wanted.
// OX_E_INVALID_ARG, OX_E_NO_MEMORY.
uint32_t XmlAddChild(OxXmlNode* parent, const char* tag, const char* text, OxXmlNode** element);
// Replaces the value of the element's first child node, or appends a text
// node when it has none. OX_E_INVALID_ARG for a null text or a node that is
// not an element, OX_E_NO_MEMORY.
uint32_t XmlSetText(OxXmlNode* element, const char* text);
