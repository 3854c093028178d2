// Where the ANSI code page is UTF-8 (65001, Windows' "Use Unicode UTF-8 for
// worldwide language support"), every temporary folder fits it. Windows
// refuses WC_NO_BEST_FIT_CHARS and the used-default flag for code page
// 65001, and a check that asked with them would refuse every folder; Wine
// accepts them, so a stand-in answers as Windows does.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/ox_temp_dir.h"
#include "tests/common/ox_test_env.h"

namespace {

int WINAPI AsWindowsDoes(UINT codePage, DWORD flags, LPCWCH text, int units, LPSTR bytes,
                         int capacity, LPCCH defaultChar, LPBOOL usedDefault) {
  if ((codePage == CP_UTF8 || codePage == 65000) &&
      ((flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) != 0 || defaultChar || usedDefault)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return WideCharToMultiByte(codePage, flags, text, units, bytes, capacity, defaultChar, usedDefault);
}

TEST(TempDirectoryUtf8, EveryFolderFitsTheUtf8CodePage) {
  struct Case {
    const wchar_t* text;
    UINT codePage;
    bool fits;
  };
  const Case cases[] = {
      {L"C:\\users\\me\\Temp\\", CP_UTF8, true},
      {L"C:\\users\\\x4E2D\x6587\\Temp\\", CP_UTF8, true},
      {L"C:\\users\\\x0E01\\Temp\\", CP_UTF8, true},
      {L"C:\\bad\xD800\\", CP_UTF8, false},  // a lone surrogate
      {L"C:\\users\\\x4E2D\x6587\\", 1252, false},
      {L"C:\\users\\me\\", 1252, true},
      {L"C:\\users\\\x4E2D\x6587\\", 936, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.fits, OxFitsCodePage(c.text, c.codePage, AsWindowsDoes))
        << oxtest::Narrow(c.text) << " in " << c.codePage;
  }
}

TEST(TempDirectoryUtf8, AProcessWhoseAnsiCodePageIsUtf8UsesItsTempFolder) {
  // Wine gives this process code page 65001 for its locale (hi_IN, which has
  // no ANSI code page of its own). The machine has no such Unix locale, so
  // Wine names files in ASCII only here: the folder's name is plain.
  ASSERT_EQ(static_cast<UINT>(CP_UTF8), GetACP());
  oxtest::ScratchDir dir(L"oxtempdir");
  const std::wstring folder = dir / L"utf8 temp\\";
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
  EXPECT_TRUE(OxFitsAnsiCodePage(L"\x0E01\x4E2D"));
}

}  // namespace
