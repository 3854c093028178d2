#include "script/ox_xml_escape.h"

#include <string.h>

namespace {

const char* const kEntities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};

// An ampersand that already starts one of the five entity texts is copied as
// it is, so a value that holds an entity is not escaped twice.
bool StartsEntity(const char* text) {
  for (const char* entity : kEntities) {
    if (strncmp(text, entity, strlen(entity)) == 0) return true;
  }
  return false;
}

const char* Replacement(const char* text, bool literal) {
  switch (*text) {
    case '$':
      return literal ? "&#36;" : nullptr;
    case '"':
      return "&quot;";
    case '\'':
      return "&apos;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '&':
      return StartsEntity(text) ? nullptr : "&amp;";
    default:
      return nullptr;
  }
}

}  // namespace

size_t OxXmlEscapedLength(const char* value, bool literal) {
  size_t length = 0;
  for (const char* p = value; *p; ++p) {
    const char* replacement = Replacement(p, literal);
    length += replacement ? strlen(replacement) : 1;
  }
  return length;
}

void OxXmlEscapeInto(const char* value, char* destination, bool literal) {
  for (const char* p = value; *p; ++p) {
    if (const char* replacement = Replacement(p, literal)) {
      size_t n = strlen(replacement);
      memcpy(destination, replacement, n);
      destination += n;
    } else {
      *destination++ = *p;
    }
  }
}
