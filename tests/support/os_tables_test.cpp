// The OS-code and language tables, as pure decisions. No windows.h: the same
// cases run natively and under Wine.
#include <gtest/gtest.h>

#include "support/ox_common.h"

namespace {

TEST(OsCode, TableAndThresholds) {
  struct Case {
    uint32_t major, minor, build, platform;
    uint8_t product;
    uint32_t code;
  };
  const Case cases[] = {
      {4, 0, 1381, 2, 1, 0x104},          {4, 0, 950, 1, 1, 0x95},
      {4, 0, 950, 0, 1, OX_OS_UNKNOWN},   {4, 10, 1998, 1, 1, 0x98},
      {4, 90, 3000, 1, 1, OX_OS_UNKNOWN},  // Millennium is not in the table
      {5, 0, 2195, 2, 1, 0x120},          {5, 1, 2600, 2, 1, 0x121},
      {5, 2, 3790, 2, 1, 0x121},          {5, 2, 3790, 2, 3, 0x123},
      {5, 3, 0, 2, 1, OX_OS_UNKNOWN},     {6, 0, 6002, 2, 1, 0x225},
      {6, 0, 6002, 2, 2, 0x228},          {6, 1, 7601, 2, 1, 0x229},
      {6, 1, 7601, 2, 3, 0x230},          {6, 2, 9200, 2, 1, 0x408},
      {6, 2, 9200, 2, 3, 0x409},          {6, 3, 9600, 2, 1, 0x603},
      {6, 3, 9600, 2, 3, 0x604},          {6, 4, 9841, 2, 1, OX_OS_UNKNOWN},
      {10, 0, 19045, 2, 1, 0x1000},       {10, 0, 21995, 2, 1, 0x1000},
      {10, 0, 21996, 2, 1, 0x1100},       {10, 0, 22631, 2, 1, 0x1100},
      {10, 0, 14393, 2, 3, 0x1002},       {10, 0, 17763, 2, 3, 0x1004},
      {10, 0, 20348, 2, 3, 0x1001},       {10, 0, 14393, 2, 2, 0x1002},
      {10, 0, 14393, 2, 1, 0x1000},  // a workstation build never gets a server code
      {10, 1, 0, 2, 1, OX_OS_UNKNOWN},    {3, 51, 1057, 2, 1, OX_OS_UNKNOWN},
      {7, 0, 0, 2, 1, OX_OS_UNKNOWN},     {11, 0, 0, 2, 1, OX_OS_UNKNOWN},
      {0, 0, 0, 0, 0, OX_OS_UNKNOWN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.code, OxOsCodeFromVersion(c.major, c.minor, c.build, c.platform, c.product))
        << c.major << "." << c.minor << "." << c.build << " platform " << c.platform << " product "
        << int(c.product);
  }
}

TEST(OsCode, UnrecognisedCountsAsVistaOrLater) {
  // The only comparison made on OS codes: below Vista or not.
  EXPECT_FALSE(OxOsCodeFromVersion(6, 4, 0, 2, 1) < OX_OS_VISTA);
  EXPECT_TRUE(OxOsCodeFromVersion(5, 2, 3790, 2, 3) < OX_OS_VISTA);
  EXPECT_FALSE(OxOsCodeFromVersion(6, 0, 6000, 2, 1) < OX_OS_VISTA);
}

TEST(LanguageCode, FromLanguageIdentifier) {
  struct Case {
    uint16_t langId;
    uint32_t code;
  };
  const Case cases[] = {
      {0x0804, OX_LANG_CHINESE_SIMPLIFIED},
      {0x0404, OX_LANG_CHINESE_TRADITIONAL},
      {0x0C04, OX_LANG_CHINESE_TRADITIONAL},
      {0x1004, OX_LANG_CHINESE_TRADITIONAL},
      {0x1404, OX_LANG_CHINESE_TRADITIONAL},
      {0x0004, OX_LANG_ENGLISH},  // Chinese without a sub-language
      {0x1804, OX_LANG_ENGLISH},
      {0x7C04, OX_LANG_ENGLISH},
      {0x0409, OX_LANG_ENGLISH},
      {0x0809, OX_LANG_ENGLISH},
      {0x0419, OX_LANG_RUSSIAN},
      {0x0401, OX_LANG_ARABIC},
      {0x3C01, OX_LANG_ARABIC},
      {0x0407, OX_LANG_GERMAN},
      {0x0807, OX_LANG_GERMAN},
      {0x040C, OX_LANG_FRENCH},
      {0x0C0C, OX_LANG_FRENCH},
      {0x0411, OX_LANG_JAPANESE},
      {0x0412, OX_LANG_KOREAN},
      {0x0421, OX_LANG_INDONESIAN},
      {0x043F, OX_LANG_KAZAKH},
      {0x0410, OX_LANG_ENGLISH},  // Italian is not in the table
      {0x0000, OX_LANG_ENGLISH},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, OxLanguageCodeFromLangId(c.langId)) << std::hex << c.langId;
}

}  // namespace
