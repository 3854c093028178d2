#include "actions/cert/ox_der.h"

#include <stdlib.h>
#include <string.h>

#include "core/result_codes.h"

namespace {

// Certificates nest about ten levels deep; the bound only keeps hostile input
// from exhausting the stack.
const unsigned kMaxDepth = 64;

OxDerNode* NewNode(const OxDerHeader& header, OxDerNode* parent) {
  OxDerNode* node = static_cast<OxDerNode*>(calloc(1, sizeof(OxDerNode)));
  if (node == nullptr) return nullptr;
  node->tag = header.tag;
  node->constructed = header.constructed;
  node->headerLength = header.headerLength;
  node->contentLength = header.contentLength;
  node->parent = parent;
  return node;
}

// Builds the node of the element whose header has been read; its bytes
// (header and content) start at element. *built is set before any child is
// read, so a caller can free a half-built subtree.
uint32_t BuildNode(const uint8_t* element, const OxDerHeader& header, OxDerNode* parent, unsigned depth,
                   OxDerNode** built) {
  *built = nullptr;
  if (depth > kMaxDepth) return OX_E_INVALID_DATA;
  OxDerNode* node = NewNode(header, parent);
  if (node == nullptr) return OX_E_NO_MEMORY;
  *built = node;
  const uint8_t* content = element + header.headerLength;
  if (!header.constructed) {
    if (header.contentLength == 0) return 0;
    node->content = static_cast<uint8_t*>(malloc(header.contentLength));
    if (node->content == nullptr) return OX_E_NO_MEMORY;
    memcpy(node->content, content, header.contentLength);
    return 0;
  }
  size_t used = 0;
  OxDerNode** link = &node->firstChild;
  while (used < header.contentLength) {
    OxDerHeader childHeader;
    uint32_t rc = OxDerReadHeader(content + used, header.contentLength - used, &childHeader);
    if (rc != 0) return rc;
    rc = BuildNode(content + used, childHeader, node, depth + 1, link);
    if (rc != 0) return rc;
    link = &(*link)->nextSibling;
    used += static_cast<size_t>(childHeader.headerLength) + childHeader.contentLength;
  }
  return 0;
}

}  // namespace

uint32_t OxDerReadHeader(const uint8_t* bytes, size_t available, OxDerHeader* header) {
  if (bytes == nullptr || header == nullptr || available < 2) return OX_E_INVALID_DATA;
  size_t pos = 0;
  uint8_t first = bytes[pos++];
  header->constructed = (first & 0x20) != 0;
  if ((first & 0x1F) == 0x1F) {
    header->tag = static_cast<uint16_t>(first << 8 | bytes[pos++]);
  } else {
    header->tag = first;
  }
  if (pos >= available) return OX_E_INVALID_DATA;
  uint8_t lengthByte = bytes[pos++];
  uint64_t contentLength = 0;
  if (lengthByte == 0x80) {
    // No end-of-contents scan: an indefinite length reads as empty content.
    contentLength = 0;
  } else if (lengthByte < 0x80) {
    contentLength = lengthByte;
  } else {
    size_t count = lengthByte & 0x7F;
    if (count > available - pos) return OX_E_INVALID_DATA;
    size_t end = pos + count;
    while (pos < end && bytes[pos] == 0) ++pos;
    if (end - pos > 4) return OX_E_INVALID_DATA;
    for (; pos < end; ++pos) contentLength = contentLength << 8 | bytes[pos];
  }
  header->headerLength = static_cast<uint8_t>(pos);
  header->contentLength = static_cast<uint32_t>(contentLength);
  // Both sides are 64-bit, so the sum cannot wrap.
  if (static_cast<uint64_t>(pos) + contentLength > available) return OX_E_INVALID_DATA;
  return 0;
}

uint32_t OxDerParse(const uint8_t* bytes, size_t length, OxDerNode** root) {
  if (root == nullptr) return OX_E_INVALID_ARG;
  *root = nullptr;
  if (bytes == nullptr || length == 0) return OX_E_INVALID_ARG;
  OxDerHeader header;
  uint32_t rc = OxDerReadHeader(bytes, length, &header);
  if (rc != 0) return rc;
  if (static_cast<uint64_t>(header.headerLength) + header.contentLength != length) {
    return OX_E_INVALID_DATA;
  }
  OxDerNode* built = nullptr;
  rc = BuildNode(bytes, header, nullptr, 0, &built);
  if (rc != 0) {
    OxDerFree(built);
    return rc;
  }
  *root = built;
  return 0;
}

void OxDerFree(OxDerNode* node) {
  // Siblings are freed in a loop and only children recurse, so the recursion
  // is as deep as the tree, which the parser bounds.
  while (node != nullptr) {
    OxDerNode* next = node->nextSibling;
    OxDerFree(node->firstChild);
    free(node->content);
    free(node);
    node = next;
  }
}

const OxDerNode* OxDerChild(const OxDerNode* node, unsigned index) {
  if (node == nullptr) return nullptr;
  const OxDerNode* child = node->firstChild;
  while (child != nullptr && index > 0) {
    child = child->nextSibling;
    --index;
  }
  return child;
}

unsigned OxDerChildCount(const OxDerNode* node) {
  unsigned count = 0;
  for (const OxDerNode* child = node ? node->firstChild : nullptr; child; child = child->nextSibling) {
    ++count;
  }
  return count;
}

size_t OxDerOffset(const OxDerNode* node) {
  size_t offset = 0;
  while (node != nullptr && node->parent != nullptr) {
    const OxDerNode* parent = node->parent;
    offset += parent->headerLength;
    for (const OxDerNode* sibling = parent->firstChild; sibling != node; sibling = sibling->nextSibling) {
      offset += static_cast<size_t>(sibling->headerLength) + sibling->contentLength;
    }
    node = parent;
  }
  return offset;
}
