// A version text of four numbers, as the script's Version and version
// resources write it.
#pragma once

#include <cstdint>

// Truth value. "6.3.0.8", "6, 3, 0, 8": exactly four decimal parts; blanks are
// dropped, commas read as dots; each part keeps its low 16 bits.
bool OxParseVersionText(const wchar_t* text, uint64_t* version);
