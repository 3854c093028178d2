// Escaping of a value before it goes into the script text, so that the
// re-parse reads back what the parser once decoded.
#pragma once

#include <cstddef>

// Bytes the escaped form of value takes (no terminator).
size_t OxXmlEscapedLength(const char* value);
// Writes the escaped form (OxXmlEscapedLength bytes, no terminator).
void OxXmlEscapeInto(const char* value, char* destination);
