// The engine's own 32-bit result codes. 0 is success; Windows error numbers
// travel through the engine unchanged and are never renamed here.
//
// This header stays free of windows.h: the container reader, the DER reader
// and the native tools use the same codes.
#pragma once

#include <cstdint>

constexpr uint32_t OX_OK = 0x00000000u;
constexpr uint32_t OX_E_NO_MEMORY = 0xE0600002u;
constexpr uint32_t OX_E_INVALID_DATA = 0xE0600003u;
constexpr uint32_t OX_E_DEST_TOO_SMALL = 0xE0600004u;
constexpr uint32_t OX_E_BUFFER_TOO_SMALL = 0xE0600005u;
constexpr uint32_t OX_E_INVALID_ARG = 0xE0600007u;
constexpr uint32_t OX_E_NOT_FOUND = 0xE0600008u;
constexpr uint32_t OX_E_OPEN_FAILED = 0xE0600015u;
constexpr uint32_t OX_E_READ_FAILED = 0xE060001Bu;
constexpr uint32_t OX_E_ACTION_STOPPED = 0xE0603007u;
constexpr uint32_t OX_E_XML_NO_ATTRIBUTE = 0xE0607003u;
constexpr uint32_t OX_E_XML_PARSE = 0xE0609000u;
constexpr uint32_t OX_E_NO_DESCRIPTION = 0xE0609001u;
constexpr uint32_t OX_E_FAIL = 0xE0FFFFFFu;

// True for the engine's own failure codes (as opposed to success and to
// Windows error numbers passed on unchanged).
constexpr bool OxIsEngineCode(uint32_t code) {
  return code == OX_E_FAIL || (code & 0xFFF00000u) == 0xE0600000u;
}

// Name of an engine code for the install log ("OX_E_NOT_FOUND"), or nullptr
// for a code this table does not name (Windows error numbers among them).
inline const char* OxResultCodeName(uint32_t code) {
  switch (code) {
    case OX_OK:
      return "OX_OK";
    case OX_E_NO_MEMORY:
      return "OX_E_NO_MEMORY";
    case OX_E_INVALID_DATA:
      return "OX_E_INVALID_DATA";
    case OX_E_DEST_TOO_SMALL:
      return "OX_E_DEST_TOO_SMALL";
    case OX_E_BUFFER_TOO_SMALL:
      return "OX_E_BUFFER_TOO_SMALL";
    case OX_E_INVALID_ARG:
      return "OX_E_INVALID_ARG";
    case OX_E_NOT_FOUND:
      return "OX_E_NOT_FOUND";
    case OX_E_OPEN_FAILED:
      return "OX_E_OPEN_FAILED";
    case OX_E_READ_FAILED:
      return "OX_E_READ_FAILED";
    case OX_E_ACTION_STOPPED:
      return "OX_E_ACTION_STOPPED";
    case OX_E_XML_NO_ATTRIBUTE:
      return "OX_E_XML_NO_ATTRIBUTE";
    case OX_E_XML_PARSE:
      return "OX_E_XML_PARSE";
    case OX_E_NO_DESCRIPTION:
      return "OX_E_NO_DESCRIPTION";
    case OX_E_FAIL:
      return "OX_E_FAIL";
    default:
      return nullptr;
  }
}
