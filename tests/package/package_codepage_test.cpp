// Names outside ASCII under the Chinese ANSI code page (936): the same bytes
// the Western test reads as Latin letters are Chinese here, and a trail byte
// of 0x5C is part of a character, not a path separator.
#include <gtest/gtest.h>

#include <windows.h>

#include "package/ox_mem_extract_files.h"
#include "package/ox_package.h"
#include "tests/common/ox_test_env.h"
#include "tests/package/package_test_util.h"

using namespace oxpkgtest;

TEST(PackageCodePage936, RunsUnderTheChineseCodePage) { ASSERT_EQ(GetACP(), 936u); }

TEST(PackageCodePage936, NamesAreDecodedWithTheThreadCodePage) {
  std::string records;
  PutRecord(&records, 0, 1, 0, "\xD6\xD0\xCE\xC4.txt");
  const std::string bytes = RootOnly(records, 1, "x");
  uint32_t cursor = uint32_t(bytes.size());
  std::wstring signature;
  ASSERT_TRUE(ReadName(Bytes(bytes), &cursor, &signature));
  uint32_t base = 0;
  std::vector<OxPackageRecord> found;
  ASSERT_TRUE(ReadFileList(Bytes(bytes), &cursor, &base, &found));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, u"\u4E2D\u6587.txt");
}

TEST(PackageCodePage936, ATrailByteOf0x5CIsNotASeparator) {
  // 0x81 0x5C is one character (U+4E57); a byte-level check would have
  // seen a backslash in it.
  const std::string name = "\x81\x5C.txt";
  const std::string bytes = Pack({Dir("Top", {File(name, "kanji")})});
  CMemExtractFiles extractor;
  extractor.SetContainer(Bytes(bytes), uint32_t(bytes.size()));
  CFileInfoList list;
  ASSERT_TRUE(extractor.ListFiles(&list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].path, u"\\Top\\\u4E57.txt");
  EXPECT_TRUE(list[0].safeNames);

  oxtest::ScratchDir dir;
  ASSERT_TRUE(extractor.ExtractFiles(list, L"", dir.Path()));
  std::string written;
  ASSERT_TRUE(oxtest::ReadFileBytes(dir / L"Top\\\u4E57.txt", &written));
  EXPECT_EQ(written, "kanji");
}
