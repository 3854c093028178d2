#include "script/ox_script_shape.h"

#include <string.h>

namespace {

// Where needle starts at or after at, or length.
uint32_t Find(const char* text, uint32_t length, uint32_t at, const char* needle) {
  const uint32_t size = static_cast<uint32_t>(strlen(needle));
  for (uint32_t i = at; i + size <= length; ++i) {
    if (memcmp(text + i, needle, size) == 0) return i;
  }
  return length;
}

bool StartsWith(const char* text, uint32_t length, uint32_t at, const char* prefix) {
  const uint32_t size = static_cast<uint32_t>(strlen(prefix));
  return at + size <= length && memcmp(text + at, prefix, size) == 0;
}

// Passes over a start tag beginning after its '<'; counts its attributes as
// the '=' signs outside quotes. at ends after the '>', or at length.
void ScanStartTag(const char* text, uint32_t length, uint32_t* at, uint32_t* attributes, bool* selfClosing) {
  *attributes = 0;
  *selfClosing = false;
  char quote = 0;
  uint32_t i = *at;
  for (; i < length; ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '=') {
      ++*attributes;
    } else if (c == '>') {
      *selfClosing = i > *at && text[i - 1] == '/';
      ++i;
      break;
    }
  }
  *at = i;
}

}  // namespace

bool OxCheckScriptShape(const char* text, uint32_t length, std::string* problem) {
  if (length > OX_SCRIPT_MAX_BYTES) {
    *problem = "the script is " + std::to_string(length) + " bytes long; at most " +
               std::to_string(OX_SCRIPT_MAX_BYTES) + " are read";
    return false;
  }
  uint32_t depth = 0;
  uint32_t at = 0;
  while (at < length) {
    if (text[at] != '<') {
      ++at;
      continue;
    }
    const uint32_t start = at;
    if (StartsWith(text, length, at, "<!--")) {
      at = Find(text, length, at + 4, "-->") + 3;
    } else if (StartsWith(text, length, at, "<![CDATA[")) {
      at = Find(text, length, at + 9, "]]>") + 3;
    } else if (StartsWith(text, length, at, "<?")) {
      at = Find(text, length, at + 2, "?>") + 2;
    } else if (StartsWith(text, length, at, "<!")) {
      at = Find(text, length, at + 2, ">") + 1;
    } else if (StartsWith(text, length, at, "</")) {
      at = Find(text, length, at + 2, ">") + 1;
      if (depth > 0) --depth;
    } else {
      ++at;
      uint32_t attributes = 0;
      bool selfClosing = false;
      ScanStartTag(text, length, &at, &attributes, &selfClosing);
      if (attributes > OX_SCRIPT_MAX_ATTRIBUTES) {
        *problem = "the element at byte " + std::to_string(start) + " has " + std::to_string(attributes) +
                   " attributes; at most " + std::to_string(OX_SCRIPT_MAX_ATTRIBUTES) + " are read";
        return false;
      }
      if (!selfClosing && ++depth > OX_SCRIPT_MAX_DEPTH) {
        *problem = "the element at byte " + std::to_string(start) + " is nested more than " +
                   std::to_string(OX_SCRIPT_MAX_DEPTH) + " deep";
        return false;
      }
    }
    if (at > length) at = length;
  }
  return true;
}

std::string OxDeclaredEncoding(const char* text, uint32_t length) {
  if (!StartsWith(text, length, 0, "<?xml")) return std::string();
  const uint32_t end = Find(text, length, 5, "?>");
  uint32_t at = Find(text, end, 5, "encoding");
  if (at >= end) return std::string();
  at += 8;
  while (at < end && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
  if (at >= end || text[at] != '=') return std::string();
  ++at;
  while (at < end && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
  if (at >= end || (text[at] != '"' && text[at] != '\'')) return std::string();
  const char quote = text[at++];
  uint32_t close = at;
  while (close < end && text[close] != quote) ++close;
  return std::string(text + at, close - at);
}

bool OxIsValidUtf8(const uint8_t* bytes, uint32_t length, uint32_t* offset) {
  uint32_t i = 0;
  while (i < length) {
    const uint8_t lead = bytes[i];
    uint32_t count = 0;
    uint32_t value = 0;
    uint32_t least = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      count = 1, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      count = 2, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      count = 3, value = lead & 0x07, least = 0x10000;
    } else {
      *offset = i;
      return false;
    }
    if (length - i <= count) {
      *offset = i;
      return false;
    }
    for (uint32_t k = 1; k <= count; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) {
        *offset = i;
        return false;
      }
      value = value << 6 | (bytes[i + k] & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      *offset = i;
      return false;
    }
    i += count + 1;
  }
  return true;
}
