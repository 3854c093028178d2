// A temporary folder whose name the process's ANSI code page holds is used:
// under the Simplified Chinese code page (936) one with Chinese characters,
// and where the ANSI code page is UTF-8 (65001, Windows' "Use Unicode UTF-8
// for worldwide language support") every folder (the 1252 case, which skips
// a Chinese one, is in work_dir_test.cpp). A Wine process takes its code page
// from LC_ALL at start, so this file is built once per code page, each binary
// started under its own locale (OX_TEST_ANSI_CODE_PAGE names the one it must
// have), and each checks the row of its code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/ox_temp_dir.h"
#include "tests/common/ox_test_env.h"

namespace {

struct CodePageCase {
  UINT codePage;
  // The temporary folder made and set as TMP and TEMP.
  const wchar_t* folder;
  const wchar_t* fits;
  const wchar_t* doesNotFit;  // null when every text fits
};

const CodePageCase kCases[] = {
    {936, L"\x4E2D\x6587\\", L"\x4E2D\x6587", L"\x0E01"},  // Thai: not in code page 936
    // Wine gives the process code page 65001 for its locale (hi_IN, which has
    // no ANSI code page of its own). The machine has no such Unix locale, so
    // Wine names files in ASCII only there: the folder's name is plain.
    {CP_UTF8, L"utf8 temp\\", L"\x0E01\x4E2D", nullptr},
};

TEST(TempDirectoryCodePage, ATempFolderIsUsedWhenTheAnsiCodePageHoldsItsName) {
  ASSERT_EQ(static_cast<UINT>(OX_TEST_ANSI_CODE_PAGE), GetACP());
  const CodePageCase* row = nullptr;
  for (const CodePageCase& c : kCases) {
    if (c.codePage == GetACP()) row = &c;
  }
  ASSERT_NE(row, nullptr) << "no case for the code page " << GetACP();
  oxtest::ScratchDir dir(L"oxtempdir");
  const std::wstring folder = dir / row->folder;
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  wchar_t tmp[1024] = {}, temp[1024] = {};
  GetEnvironmentVariableW(L"TMP", tmp, 1024);
  GetEnvironmentVariableW(L"TEMP", temp, 1024);
  SetEnvironmentVariableW(L"TMP", folder.c_str());
  SetEnvironmentVariableW(L"TEMP", folder.c_str());
  std::wstring chosen;
  const bool found = OxChooseTempDirectory(&chosen);
  SetEnvironmentVariableW(L"TMP", tmp);
  SetEnvironmentVariableW(L"TEMP", temp);
  ASSERT_TRUE(found);
  EXPECT_EQ(folder, chosen);
  EXPECT_TRUE(OxFitsAnsiCodePage(row->fits));
  if (row->doesNotFit) {
    EXPECT_FALSE(OxFitsAnsiCodePage(row->doesNotFit));
  }
}

}  // namespace
