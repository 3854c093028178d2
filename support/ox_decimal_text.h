// A number as decimal UTF-16 text, for log and file names. std::to_wstring
// formats through the C library's wide printf, which would link the
// runtime's whole formatter (floating point included) into the stub;
// std::to_string converts its digits itself.
#pragma once

#include <stdint.h>

#include <string>

inline std::wstring OxDecimalText(uint64_t value) {
  const std::string digits = std::to_string(value);
  return std::wstring(digits.begin(), digits.end());
}
