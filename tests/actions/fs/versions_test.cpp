// Version texts, version resources, and the copy that keeps a newer file.
#include <gtest/gtest.h>

#include <string>

#include "actions/fs/ox_fs.h"
#include "tests/common/ox_test_env.h"

namespace {

uint64_t V(uint64_t a, uint64_t b, uint64_t c, uint64_t d) { return (a << 48) | (b << 32) | (c << 16) | d; }

std::wstring Program(const wchar_t* name) { return oxtest::BinaryDir() + name + L".exe"; }

TEST(VersionText, ParsesOnlyFourDecimalParts) {
  struct Case {
    const wchar_t* text;
    int ok;
    uint64_t value;
  };
  const Case cases[] = {
      {L"6.3.0.8", 1, V(6, 3, 0, 8)},
      {L"6, 3, 0, 8", 1, V(6, 3, 0, 8)},
      {L" 6 . 3 . 0 . 8 ", 1, V(6, 3, 0, 8)},
      {L"6,3,0,8", 1, V(6, 3, 0, 8)},
      {L"70000.1.2.3", 1, V(70000 % 65536, 1, 2, 3)},
      {L"65535.65535.65535.65535", 1, 0xFFFFFFFFFFFFFFFFull},
      {L"65536.0.0.1", 1, V(0, 0, 0, 1)},
      {L"0.0.0.0", 1, 0},
      {L"6.3.0", 0, 0},
      {L"6.3..0.8", 0, 0},
      {L"6.3.0.8b", 0, 0},
      {L".6.3.0.8", 0, 0},
      {L"6.3.0.8.", 0, 0},
      {L"6.3.0.8.1", 0, 0},
      {L"6.3.0.-8", 0, 0},
      {L"6\t.3.0.8", 0, 0},
      {L"", 0, 0},
      {L"6,,3,0,8", 0, 0},
  };
  for (const Case& c : cases) {
    uint64_t value = 0x1234;
    EXPECT_EQ(OxParseVersionText(c.text, &value), c.ok) << oxtest::Narrow(c.text);
    if (c.ok) {
      EXPECT_EQ(value, c.value) << oxtest::Narrow(c.text);
    }
  }
}

TEST(VersionText, ComparesAllFourPartsAsOneNumber) {
  struct Case {
    uint64_t a, b;
    int expected;
  };
  const Case cases[] = {
      {V(1, 0, 0, 5), V(1, 0, 0, 6), -1},
      {V(1, 0, 0, 6), V(1, 0, 0, 6), 0},
      {V(2, 0, 0, 0), V(1, 65535, 65535, 65535), 1},
      {V(65535, 0, 0, 0), V(1, 0, 0, 0), 1},  // unsigned: a high major is not negative
      {V(0, 0, 1, 0), V(0, 0, 0, 65535), 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OxCompareVersions(c.a, c.b), c.expected) << std::hex << c.a << " vs " << c.b;
  OxFileVersion low = {1, 0, 0, 5};
  OxFileVersion high = {1, 0, 0, 6};
  EXPECT_EQ(OxCompareVersions(low, high), -1);
  EXPECT_EQ(OxCompareVersions(high, low), 1);
}

TEST(FileVersion, ReadsTheVersionTextOfTheResource) {
  struct Case {
    const wchar_t* program;
    uint32_t expected;
    OxFileVersion version;
  };
  const Case cases[] = {
      {L"versioned_1_0_0_5", OX_OK, {1, 0, 0, 5}},
      {L"versioned_commas", OX_OK, {1, 0, 0, 6}},
      {L"versioned_2_0", OX_OK, {2, 0, 0, 0}},
      // The text counts, not the binary block beside it (9.9.9.9 there).
      {L"versioned_text_not_fixed", OX_OK, {1, 2, 3, 4}},
      // No Translation entry: the US English Unicode table is read.
      {L"versioned_no_translation", OX_OK, {1, 0, 0, 7}},
      // The table named by the Translation entry.
      {L"versioned_chinese", OX_OK, {3, 1, 4, 1}},
      {L"versioned_bad_text", OX_E_INVALID_DATA, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    OxFileVersion version = {77, 77, 77, 77};
    ASSERT_TRUE(oxtest::FileExists(Program(c.program))) << oxtest::Narrow(c.program);
    EXPECT_EQ(OxGetFileVersion(Program(c.program).c_str(), &version), c.expected)
        << oxtest::Narrow(c.program);
    if (c.expected == OX_OK) {
      EXPECT_EQ(OxVersionNumber(version), OxVersionNumber(c.version)) << oxtest::Narrow(c.program);
    }
  }
}

TEST(FileVersion, AFailedReadIsNeverSuccess) {
  oxtest::ScratchDir dir(L"oxver");
  ASSERT_TRUE(oxtest::WriteFileBytes(dir / L"plain.txt", "no resources here"));
  OxFileVersion version = {};
  // A program without a version resource, a file that is no program, a
  // file that does not exist.
  EXPECT_NE(OxGetFileVersion(Program(L"helper_sleeper").c_str(), &version), OX_OK);
  // The platform reads an empty text without an error number.
  EXPECT_NE(OxGetFileVersion(Program(L"versioned_empty").c_str(), &version), OX_OK);
  EXPECT_NE(OxGetFileVersion((dir / L"plain.txt").c_str(), &version), OX_OK);
  EXPECT_NE(OxGetFileVersion((dir / L"missing.dll").c_str(), &version), OX_OK);
  EXPECT_EQ(OxGetFileVersion(L"", &version), OX_E_INVALID_ARG);
  EXPECT_EQ(OxGetFileVersion(Program(L"versioned_2_0").c_str(), nullptr), OX_E_INVALID_ARG);
}

// Copies program over a destination that starts as a copy of installed;
// answers which program the destination holds afterwards.
std::string CopyWithVersions(const oxtest::ScratchDir& dir, const wchar_t* installed, const wchar_t* program,
                             uint32_t compare, uint32_t* result) {
  std::wstring destination = dir / L"installed.exe";
  CopyFileW(Program(installed).c_str(), destination.c_str(), FALSE);
  *result = OxCopyFileReplace(destination.c_str(), Program(program).c_str(), compare);
  std::string after, expectedInstalled, expectedProgram;
  oxtest::ReadFileBytes(destination, &after);
  oxtest::ReadFileBytes(Program(installed), &expectedInstalled);
  oxtest::ReadFileBytes(Program(program), &expectedProgram);
  if (after == expectedProgram) return "replaced";
  if (after == expectedInstalled) return "kept";
  return "other";
}

TEST(CopyFileReplace, KeepsOnlyANewerInstalledFile) {
  struct Case {
    const wchar_t* installed;
    const wchar_t* source;
    uint32_t compare;
    const char* outcome;
  };
  const Case cases[] = {
      {L"versioned_1_0_0_6", L"versioned_1_0_0_5", 1, "kept"},
      {L"versioned_1_0_0_6", L"versioned_1_0_0_5", 0, "replaced"},
      {L"versioned_1_0_0_6", L"versioned_commas", 1, "replaced"},   // equal
      {L"versioned_1_0_0_5", L"versioned_1_0_0_6", 1, "replaced"},  // higher
      {L"versioned_2_0", L"helper_sleeper", 1, "replaced"},         // source without a version
      {L"helper_sleeper", L"versioned_1_0_0_5", 1, "replaced"},     // destination without one
      {L"versioned_2_0", L"versioned_bad_text", 1, "replaced"},     // a text that does not parse
      {L"versioned_1_0_0_5", L"versioned_empty", 1, "replaced"},    // an empty text is no version 0
  };
  for (const Case& c : cases) {
    oxtest::ScratchDir dir(L"oxcmp");
    uint32_t result = 1;
    EXPECT_EQ(CopyWithVersions(dir, c.installed, c.source, c.compare, &result), c.outcome)
        << oxtest::Narrow(c.source) << " over " << oxtest::Narrow(c.installed);
    EXPECT_EQ(result, OX_OK);
  }
}

}  // namespace
