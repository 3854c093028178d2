// UTF-8 and UTF-16 for the packer's messages, arguments and file names.
#pragma once

#include <string>

// False for bytes that are not well-formed UTF-8 (the text is then cut).
bool OxUtf8ToUtf16(const std::string& utf8, std::u16string* text);
// Unpaired surrogates become U+FFFD.
std::string OxUtf16ToUtf8(const std::u16string& text);
