// Under the Simplified Chinese code page a temporary folder with Chinese
// characters is representable and so is used (the 1252 case skips it).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/ox_temp_dir.h"
#include "tests/common/ox_test_env.h"

namespace {

TEST(TempDirectoryCp936, AChineseTempIsUsedWhenTheCodePageHoldsIt) {
  ASSERT_EQ(936u, GetACP());
  oxtest::ScratchDir dir(L"oxtempdir");
  const std::wstring chinese = dir / L"\x4E2D\x6587\\";
  ASSERT_TRUE(CreateDirectoryW(chinese.c_str(), nullptr));
  wchar_t tmp[1024] = {}, temp[1024] = {};
  GetEnvironmentVariableW(L"TMP", tmp, 1024);
  GetEnvironmentVariableW(L"TEMP", temp, 1024);
  SetEnvironmentVariableW(L"TMP", chinese.c_str());
  SetEnvironmentVariableW(L"TEMP", chinese.c_str());
  std::wstring chosen;
  const bool found = OxChooseTempDirectory(&chosen);
  SetEnvironmentVariableW(L"TMP", tmp);
  SetEnvironmentVariableW(L"TEMP", temp);
  ASSERT_TRUE(found);
  EXPECT_EQ(chinese, chosen);
  EXPECT_TRUE(OxFitsAnsiCodePage(L"\x4E2D\x6587"));
  EXPECT_FALSE(OxFitsAnsiCodePage(L"\x0E01"));  // Thai: not in code page 936
}

}  // namespace
