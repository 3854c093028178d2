// The built-in variables against what the running system itself says, in
// both Windows flavours. Paths compare ignoring case (Wine writes syswow64).
#include <gtest/gtest.h>

#include "script/ox_xml_config_script.h"
#include "support/ox_common.h"
#include "tests/script/script_test_util.h"

using scripttest::Lower;
using scripttest::Value;

namespace {

std::wstring Env(const wchar_t* name) {
  wchar_t buffer[MAX_PATH] = {};
  DWORD n = GetEnvironmentVariableW(name, buffer, MAX_PATH);
  return n > 0 && n < MAX_PATH ? buffer : L"";
}

std::wstring WindowsDir() {
  wchar_t buffer[MAX_PATH] = {};
  GetWindowsDirectoryW(buffer, MAX_PATH);
  return buffer;
}

std::wstring ExePath() {
  wchar_t buffer[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return buffer;
}

class Builtins : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(scripttest::LoadFixture(&script_, L"product.xml"), OX_OK);
    ASSERT_EQ(script_.SetBuiltinVariables(scripttest::WorkDir()), 1);
  }
  COxXmlConfigScript script_;
};

TEST_F(Builtins, MatchThePlatformsOwnAnswers) {
  const bool os64 = oxtest::IsWindows64();
  const std::wstring win = WindowsDir();
  const std::wstring appData = Env(L"APPDATA");
  const std::wstring programData = Env(L"ALLUSERSPROFILE");
  const std::wstring publicDir = Env(L"PUBLIC");
  ASSERT_FALSE(appData.empty());
  ASSERT_FALSE(programData.empty());
  ASSERT_FALSE(publicDir.empty());
  const std::wstring startMenu = L"\\Microsoft\\Windows\\Start Menu\\Programs";

  struct Case {
    const char* name;
    std::wstring expected;
  };
  const Case cases[] = {
      {"pf32", os64 ? Env(L"ProgramFiles(x86)") : Env(L"ProgramFiles")},
      {"pf", os64 ? Env(L"ProgramFiles(x86)") : Env(L"ProgramFiles")},
      {"pf64", os64 ? Env(L"ProgramW6432") : Env(L"ProgramFiles")},
      {"sys32", win + (os64 ? L"\\SysWOW64" : L"\\System32")},
      {"sys", win + (os64 ? L"\\SysWOW64" : L"\\System32")},
      {"sys64", win + L"\\System32"},
      {"win", win},
      {"userappdata", appData},
      {"commonappdata", programData},
      {"usercommon", publicDir + L"\\"},
      {"userprograms", appData + startMenu},
      {"commonprograms", programData + startMenu},
      {"srcroot", L"C:\\work\\OxKeyPackage_0000ABCD\\"},
      {"userdesktop", Env(L"USERPROFILE") + L"\\Desktop"},
      {"commondesktop", publicDir + L"\\Desktop"},
      {"srcexe", ExePath()},
      {"language", std::to_wstring(script_.LanguageCode())},
  };
  for (const Case& c : cases) {
    uint32_t rc = 0;
    std::wstring value = Value(script_, c.name, &rc);
    EXPECT_EQ(rc, OX_OK) << c.name;
    EXPECT_FALSE(c.expected.empty()) << c.name;
    EXPECT_EQ(Lower(value), Lower(c.expected)) << c.name;
  }
}

TEST_F(Builtins, ThirtyTwoAndSixtyFourBitFoldersAgreeOnlyOnA32BitSystem) {
  const std::wstring pf32 = Lower(Value(script_, "pf32"));
  const std::wstring pf64 = Lower(Value(script_, "pf64"));
  const std::wstring sys32 = Lower(Value(script_, "sys32"));
  const std::wstring sys64 = Lower(Value(script_, "sys64"));
  EXPECT_EQ(Lower(Value(script_, "pf")), pf32);
  EXPECT_EQ(Lower(Value(script_, "sys")), sys32);
  if (oxtest::IsWindows64()) {
    EXPECT_NE(pf64, pf32);
    EXPECT_EQ(pf64.find(L"(x86)"), std::wstring::npos) << oxtest::Narrow(pf64);
    EXPECT_NE(sys64, sys32);
  } else {
    EXPECT_EQ(pf64, pf32);
    EXPECT_EQ(sys64, sys32);
  }
}

TEST_F(Builtins, LeaveRedirectionAsItWas) {
  // With redirection back on, a 32-bit process on a 64-bit system sees the
  // 32-bit system folder under the name system32: a 32-bit-only file of
  // syswow64 is visible there.
  if (!oxtest::IsWindows64()) GTEST_SKIP() << "no redirection on a 32-bit system";
  const std::wstring probe = WindowsDir() + L"\\System32\\regsvr32.exe";
  DWORD binaryType = 0;
  ASSERT_TRUE(GetBinaryTypeW(probe.c_str(), &binaryType));
  EXPECT_EQ(binaryType, static_cast<DWORD>(SCS_32BIT_BINARY)) << "redirection is on again";

  // The probe tells the two states apart.
  OxWow64FsRedirect(true);
  DWORD offType = 0;
  const BOOL read = GetBinaryTypeW(probe.c_str(), &offType);
  OxWow64FsRedirect(false);
  ASSERT_TRUE(read);
  EXPECT_EQ(offType, static_cast<DWORD>(SCS_64BIT_BINARY));
}

TEST_F(Builtins, ReferencedInAScript) {
  ASSERT_EQ(script_.ExpandVariables(), OX_OK);
  EXPECT_EQ(Lower(Value(script_, "InstallDir")), Lower(Value(script_, "pf32") + L"\\Oxbridge\\Suite"));
}

TEST(BuiltinsArguments, EmptyWorkDirectoryFails) {
  COxXmlConfigScript script;
  ASSERT_EQ(scripttest::LoadFixture(&script, L"product.xml"), OX_OK);
  EXPECT_EQ(script.SetBuiltinVariables(nullptr), 0);
  EXPECT_EQ(script.SetBuiltinVariables(""), 0);
  uint32_t rc = 0;
  Value(script, "pf32", &rc);
  EXPECT_EQ(rc, OX_E_NOT_FOUND);
}

}  // namespace
