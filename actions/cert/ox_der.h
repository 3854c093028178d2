// A DER reader that builds a tree of the elements of one encoded value.
// Byte-level only (no platform headers): it also builds natively for the tools
// and the fuzzer.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Universal tags the certificate code looks at.
enum : uint16_t {
  OX_DER_INTEGER = 0x02,
  OX_DER_BIT_STRING = 0x03,
  OX_DER_NULL = 0x05,
  OX_DER_OID = 0x06,
  OX_DER_SEQUENCE = 0x30,
  OX_DER_EXPLICIT_0 = 0xA0,
};

// One element of the tree. A parent owns its children; the root owns the tree.
struct OxDerNode {
  uint16_t tag;
  bool constructed;
  uint8_t headerLength;  // tag bytes + length bytes
  uint32_t contentLength;
  uint8_t* content;  // private copy, primitive elements only
  OxDerNode* firstChild;
  OxDerNode* nextSibling;
  OxDerNode* parent;
};

// The header of one element as read from the bytes.
struct OxDerHeader {
  uint16_t tag;
  bool constructed;
  uint8_t headerLength;
  uint32_t contentLength;
};

// Reads the header of the element at the start of bytes and checks that the
// header and its content lie within the available length. 0 or
// OX_E_INVALID_DATA.
uint32_t OxDerReadHeader(const uint8_t* bytes, size_t available, OxDerHeader* header);

// Builds the tree of the one element that must fill bytes exactly. On success
// *root owns the tree (free it with OxDerFree); on failure nothing survives.
// 0, OX_E_INVALID_ARG, OX_E_INVALID_DATA or OX_E_NO_MEMORY.
uint32_t OxDerParse(const uint8_t* bytes, size_t length, OxDerNode** root);

// Releases a node, its content and all its descendants. Null is allowed.
void OxDerFree(OxDerNode* node);

// The n-th child (0 first) or null.
const OxDerNode* OxDerChild(const OxDerNode* node, unsigned index);
unsigned OxDerChildCount(const OxDerNode* node);

// Where a node's element starts, counted from the start of the root element:
// the sum of the headers above it and the siblings before it.
size_t OxDerOffset(const OxDerNode* node);
