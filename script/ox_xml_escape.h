// Escaping of a value before it goes into the script text, so that the
// re-parse reads back what the parser once decoded.
#pragma once

#include <cstddef>

// Bytes the escaped form of value takes (no terminator). literal also
// writes '$' as a character reference, which the re-parse reads back as '$'
// but no later expansion round takes for the start of a reference: a value
// that must be inserted as it is (a built-in such as the program's path).
size_t OxXmlEscapedLength(const char* value, bool literal = false);
// Writes the escaped form (OxXmlEscapedLength bytes, no terminator).
void OxXmlEscapeInto(const char* value, char* destination, bool literal = false);
