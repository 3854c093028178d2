// The temporary directory and the fresh names of work directories and
// uninstall copies.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/ox_temp_dir.h"
#include "tests/common/ox_test_env.h"

namespace {

// Points TMP and TEMP somewhere else for the life of the object.
class TempVariables {
 public:
  explicit TempVariables(const std::wstring& value) {
    Save(L"TMP", &tmp_);
    Save(L"TEMP", &temp_);
    SetEnvironmentVariableW(L"TMP", value.c_str());
    SetEnvironmentVariableW(L"TEMP", value.c_str());
  }
  ~TempVariables() {
    SetEnvironmentVariableW(L"TMP", tmp_.empty() ? nullptr : tmp_.c_str());
    SetEnvironmentVariableW(L"TEMP", temp_.empty() ? nullptr : temp_.c_str());
  }

 private:
  static void Save(const wchar_t* name, std::wstring* value) {
    wchar_t buffer[1024] = {};
    if (GetEnvironmentVariableW(name, buffer, 1024)) *value = buffer;
  }
  std::wstring tmp_;
  std::wstring temp_;
};

std::wstring WindowsTemp() {
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  return std::wstring(windows) + L"\\Temp\\";
}

std::wstring Hex8(uint32_t number) {
  wchar_t digits[16];
  wsprintfW(digits, L"%08X", number);
  return digits;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

TEST(TempDirectory, TheUsersTempWhenItExists) {
  oxtest::ScratchDir dir(L"oxtempdir");
  TempVariables temp(dir.Path());
  std::wstring chosen;
  ASSERT_TRUE(OxChooseTempDirectory(&chosen));
  EXPECT_TRUE(SamePath(dir.Path(), chosen)) << oxtest::Narrow(chosen);
}

TEST(TempDirectory, SkipsMissingAndUnrepresentableFolders) {
  oxtest::ScratchDir dir(L"oxtempdir");
  // U+4E2D has no place in code page 1252, which the tests run with.
  const std::wstring chinese = dir / L"\x4E2D\x6587\\";
  ASSERT_TRUE(CreateDirectoryW(chinese.c_str(), nullptr));
  struct Case {
    const char* what;
    std::wstring temp;
  };
  const Case cases[] = {
      {"a TEMP that does not exist", dir / L"missing\\"},
      {"a TEMP the ANSI code page cannot hold", chinese},
  };
  ASSERT_EQ(1252u, GetACP());
  for (const Case& c : cases) {
    TempVariables temp(c.temp);
    std::wstring chosen;
    ASSERT_TRUE(OxChooseTempDirectory(&chosen)) << c.what;
    EXPECT_TRUE(SamePath(WindowsTemp(), chosen)) << c.what << ": " << oxtest::Narrow(chosen);
  }
}

TEST(FreshNames, AnExistingDirectoryIsLeftAloneAndAnotherIsUsed) {
  oxtest::ScratchDir dir(L"oxfresh");
  COxNameDrawer preview(12345);
  const uint32_t first = preview.Next();
  const uint32_t second = preview.Next();
  const std::wstring taken = dir / (L"OxKeyPackage_" + Hex8(first)).c_str();
  ASSERT_TRUE(CreateDirectoryW(taken.c_str(), nullptr));
  ASSERT_TRUE(oxtest::WriteFileBytes(taken + L"\\theirs.txt", "someone else's"));

  COxNameDrawer drawer(12345);
  std::wstring created;
  ASSERT_EQ(0u, OxCreateFreshDirectory(dir.Path(), L"OxKeyPackage_", &drawer, &created));
  EXPECT_EQ(dir / (L"OxKeyPackage_" + Hex8(second) + L"\\").c_str(), created);
  EXPECT_TRUE(oxtest::FileExists(taken + L"\\theirs.txt"));
}

TEST(FreshNames, TwoRunsStartedInTheSameSecondGetTwoDirectories) {
  oxtest::ScratchDir dir(L"oxfresh");
  // Both processes seed with the same time and so draw the same numbers.
  COxNameDrawer firstRun(777);
  COxNameDrawer secondRun(777);
  std::wstring a, b;
  ASSERT_EQ(0u, OxCreateFreshDirectory(dir.Path(), L"OxKeyPackage_", &firstRun, &a));
  ASSERT_EQ(0u, OxCreateFreshDirectory(dir.Path(), L"OxKeyPackage_", &secondRun, &b));
  EXPECT_NE(a, b);
  EXPECT_TRUE(oxtest::FileExists(a));
  EXPECT_TRUE(oxtest::FileExists(b));
  EXPECT_EQ(dir.Path().size() + 13 + 8 + 1, a.size()) << oxtest::Narrow(a);
}

TEST(FreshNames, EightUpperCaseHexDigits) {
  oxtest::ScratchDir dir(L"oxfresh");
  std::wstring created;
  ASSERT_EQ(0u, OxCreateFreshDirectory(dir.Path(), L"OxKeyPackage_", nullptr, &created));
  const std::wstring name = created.substr(dir.Path().size());
  ASSERT_EQ(13u + 8u + 1u, name.size()) << oxtest::Narrow(name);
  EXPECT_EQ(L"OxKeyPackage_", name.substr(0, 13));
  for (wchar_t c : name.substr(13, 8)) EXPECT_TRUE(iswdigit(c) || (c >= L'A' && c <= L'F'));
  EXPECT_EQ(L'\\', name.back());
}

TEST(FreshNames, ACopyNeverOverwritesAnExistingFile) {
  oxtest::ScratchDir dir(L"oxfresh");
  const std::wstring source = dir / L"source.bin";
  ASSERT_TRUE(oxtest::WriteFileBytes(source, "new copy"));
  COxNameDrawer preview(99);
  const std::wstring taken = dir / (L"Uninstallation_" + Hex8(preview.Next()) + L".exe").c_str();
  ASSERT_TRUE(oxtest::WriteFileBytes(taken, "running copy"));

  COxNameDrawer drawer(99);
  std::wstring copy;
  ASSERT_EQ(0u, OxCopyToFreshName(source, dir.Path(), L"Uninstallation_", L".exe", &drawer, &copy));
  EXPECT_NE(taken, copy);
  std::string bytes;
  ASSERT_TRUE(oxtest::ReadFileBytes(taken, &bytes));
  EXPECT_EQ("running copy", bytes);
  ASSERT_TRUE(oxtest::ReadFileBytes(copy, &bytes));
  EXPECT_EQ("new copy", bytes);
}

TEST(FreshNames, AMissingParentFailsInsteadOfLooping) {
  oxtest::ScratchDir dir(L"oxfresh");
  std::wstring created;
  EXPECT_EQ(static_cast<uint32_t>(ERROR_PATH_NOT_FOUND),
            OxCreateFreshDirectory(dir / L"no\\such\\", L"OxKeyPackage_", nullptr, &created));
  EXPECT_TRUE(created.empty());
}

}  // namespace
