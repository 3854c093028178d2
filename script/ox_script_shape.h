// What a script's text must be before the XML parser sees it. The parser
// descends once per nested element (about 20,000 levels overflow the stack
// and end the process), slows with the square of one element's attributes,
// and reads whatever bytes it is given; so the shape is checked first, by a
// scanner that neither recurses nor allocates. Byte-level, without
// windows.h, so the build-time checks can use it too.
#pragma once

#include <stdint.h>

#include <string>

// Deeper nesting than any real script needs; far below the stack's limit.
constexpr uint32_t OX_SCRIPT_MAX_DEPTH = 256;
constexpr uint32_t OX_SCRIPT_MAX_ATTRIBUTES = 1024;
// A script of 16 MiB is hundreds of thousands of actions; the expansion
// works in buffers of twice the script's size.
constexpr uint32_t OX_SCRIPT_MAX_BYTES = 16u * 1024u * 1024u;

// False, with a sentence for the log in *problem, when the text is larger
// than OX_SCRIPT_MAX_BYTES, nests elements deeper than OX_SCRIPT_MAX_DEPTH or
// gives one element more than OX_SCRIPT_MAX_ATTRIBUTES attributes. Comments,
// CDATA sections, processing instructions and quoted attribute values are
// passed over. Anything else that is not well-formed is the parser's to
// report.
bool OxCheckScriptShape(const char* text, uint32_t length, std::string* problem);

// The encoding named by the declaration the text starts with
// (<?xml ... encoding="..."?>), or empty: what the bytes must be is known
// before the parser reads them.
std::string OxDeclaredEncoding(const char* text, uint32_t length);

// True when the bytes are UTF-8 (no overlong forms, no surrogates, nothing
// past U+10FFFF); otherwise *offset receives the first byte that is not.
bool OxIsValidUtf8(const uint8_t* bytes, uint32_t length, uint32_t* offset);
