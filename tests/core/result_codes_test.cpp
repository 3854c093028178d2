// The install log prints engine codes by name and Windows errors by number.
#include <gtest/gtest.h>

#include "core/result_codes.h"

TEST(ResultCodes, EveryEngineCodeHasItsName) {
  struct Case {
    uint32_t code;
    uint32_t value;
    const char* name;
  };
  const Case cases[] = {
      {OX_OK, 0x00000000u, "OX_OK"},
      {OX_E_NO_MEMORY, 0xE0600002u, "OX_E_NO_MEMORY"},
      {OX_E_INVALID_DATA, 0xE0600003u, "OX_E_INVALID_DATA"},
      {OX_E_DEST_TOO_SMALL, 0xE0600004u, "OX_E_DEST_TOO_SMALL"},
      {OX_E_BUFFER_TOO_SMALL, 0xE0600005u, "OX_E_BUFFER_TOO_SMALL"},
      {OX_E_INVALID_ARG, 0xE0600007u, "OX_E_INVALID_ARG"},
      {OX_E_NOT_FOUND, 0xE0600008u, "OX_E_NOT_FOUND"},
      {OX_E_OPEN_FAILED, 0xE0600015u, "OX_E_OPEN_FAILED"},
      {OX_E_READ_FAILED, 0xE060001Bu, "OX_E_READ_FAILED"},
      {OX_E_ACTION_STOPPED, 0xE0603007u, "OX_E_ACTION_STOPPED"},
      {OX_E_XML_NO_ATTRIBUTE, 0xE0607003u, "OX_E_XML_NO_ATTRIBUTE"},
      {OX_E_XML_PARSE, 0xE0609000u, "OX_E_XML_PARSE"},
      {OX_E_NO_DESCRIPTION, 0xE0609001u, "OX_E_NO_DESCRIPTION"},
      {OX_E_FAIL, 0xE0FFFFFFu, "OX_E_FAIL"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value, c.code) << c.name;
    EXPECT_STREQ(c.name, OxResultCodeName(c.code));
    EXPECT_EQ(c.code != OX_OK, OxIsEngineCode(c.code)) << c.name;
  }
}

TEST(ResultCodes, WindowsErrorsAndUnknownCodesHaveNoName) {
  for (uint32_t code : {2u, 5u, 32u, 0x80070005u, 0xE0600001u, 0xFFFFFFFFu})
    EXPECT_EQ(nullptr, OxResultCodeName(code)) << std::hex << code;
  EXPECT_FALSE(OxIsEngineCode(2u));
  EXPECT_FALSE(OxIsEngineCode(0x80070005u));
}
