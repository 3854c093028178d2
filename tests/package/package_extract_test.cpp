// Listing and extraction by the engine under Wine, ANSI code page 1252.
#include <gtest/gtest.h>

#include <windows.h>

#include "core/result_codes.h"
#include "package/ox_mem_extract_files.h"
#include "package/ox_package.h"
#include "support/ox_create_directory_tree.h"
#include "tests/common/ox_test_env.h"
#include "tests/package/package_test_util.h"

using namespace oxpkgtest;

namespace {

// Runs CMemExtractFiles on packages from fixtures or Pack and checks what arrives in a scratch
// directory. Extractor keeps the container bytes beside the engine, and List must fill its list
// before ExtractFiles can use it. Tests of refused packages check the false result and also that
// the disk stayed untouched. The last test calls OxCreateDirectoryTree directly. A fixture's read
// result is not checked here.
std::string FixtureBytes(const wchar_t* name) {
  std::string bytes;
  oxtest::ReadFileBytes(oxtest::FixturePath((std::wstring(L"package\\") + name).c_str()), &bytes);
  return bytes;
}

// The engine is pointed at the member copy, not at the constructor's argument, so a temporary
// string may be passed in. bytes is declared before extractor and therefore outlives it on
// destruction.
struct Extractor {
  explicit Extractor(const std::string& container) : bytes(container) {
    extractor.SetContainer(Bytes(bytes), uint32_t(bytes.size()));
  }
  bool List() { return extractor.ListFiles(&list); }
  std::string bytes;
  CMemExtractFiles extractor;
  CFileInfoList list;
};

bool IsDirectory(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set and would pass the directory test by itself, so it
  // is ruled out first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string Contents(const std::wstring& path) {
  std::string bytes;
  // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(oxtest::ReadFileBytes(path, &bytes)) << oxtest::Narrow(path);
  return bytes;
}

// The path must end in a backslash, since the wildcard is appended directly. A failed search,
// which a missing directory also gives, counts as empty.
bool IsEmptyDirectory(const std::wstring& directory) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((directory + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return true;
  bool empty = true;
  do {
    std::wstring name = found.cFileName;
    // Once another name turns up, empty stays false; the . and .. entries do not count.
    empty = empty && (name == L"." || name == L"..");
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return empty;
}

}  // namespace

TEST(PackageExtract, WorkedExampleListsAndExtractsInEngineOrder) {
  Extractor e(FixtureBytes(L"worked_example.pkg"));
  ASSERT_TRUE(e.List());
  ASSERT_EQ(e.list.size(), 2u);
  // Lists are read from the last stored record to the first, so Sub, stored after a.txt, comes
  // first. Offsets count from the start of the container: "abc" takes 0 to 2 and "de" starts at 3.
  EXPECT_EQ(e.list[0].path, u"\\Top\\Sub\\b.txt");
  EXPECT_EQ(e.list[0].name, u"b.txt");
  EXPECT_EQ(e.list[0].offset, 3u);
  EXPECT_EQ(e.list[0].size, 2u);
  EXPECT_EQ(e.list[1].path, u"\\Top\\a.txt");
  EXPECT_EQ(e.list[1].offset, 0u);
  EXPECT_EQ(e.list[1].size, 3u);

  oxtest::ScratchDir dir;
  // An empty entry name asks for the whole list.
  ASSERT_TRUE(e.extractor.ExtractFiles(e.list, L"", dir.Path()));
  EXPECT_EQ(Contents(dir / L"Top\\Sub\\b.txt"), "de");
  EXPECT_EQ(Contents(dir / L"Top\\a.txt"), "abc");
}

TEST(PackageExtract, ReadersDecodeWithTheThreadCodePage) {
  // D6 D0 is a Chinese character in 936 and two Latin letters in 1252.
  std::string records;
  PutRecord(&records, 0, 1, 0, "\xD6\xD0.txt");
  const std::string bytes = RootOnly(records, 1, "x");
  // Reading starts at the end of the container and moves the cursor backwards: the signature
  // first, then the root list in front of it.
  uint32_t cursor = uint32_t(bytes.size());
  std::wstring signature;
  ASSERT_TRUE(ReadName(Bytes(bytes), &cursor, &signature));
  EXPECT_EQ(signature, L"This is a file list .");
  // Starts at a wrong value so that the 0 expected below proves the reader set it.
  uint32_t base = 7;
  std::vector<OxPackageRecord> found;
  ASSERT_TRUE(ReadFileList(Bytes(bytes), &cursor, &base, &found));
  EXPECT_EQ(base, 0u);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, u"\u00D6\u00D0.txt");

  Extractor e(bytes);
  ASSERT_TRUE(e.List());
  oxtest::ScratchDir dir;
  ASSERT_TRUE(e.extractor.ExtractFiles(e.list, L"", dir.Path()));
  EXPECT_EQ(Contents(dir / L"\u00D6\u00D0.txt"), "x");
}

TEST(PackageExtract, FilesOfEverySizeAndEmptyDirectories) {
  // The two large files are 16,384 and 16,385 bytes long, so a byte lost or repeated at that
  // boundary shows in the comparison.
  const std::string block(16384, 'b');
  const std::string more = block + "+";
  Extractor e(Pack({File("root.txt", "root"),
                    Dir("PackageFiles", {File("LICENSE", "licence"), File("zero.bin", ""),
                                         File("chunk.bin", block), File("chunks.bin", more)}),
                    Dir("Holder", {Dir("E1"), Dir("E2", {Dir("Deeper")})}), Dir("Lone")}));
  ASSERT_TRUE(e.List());
  std::vector<std::wstring> paths;
  for (const CFileInfo& info : e.list) paths.push_back(OxWideFromPackageText(info.path));
  // The reverse of the stored order at each level: Lone was stored last and comes first, E2
  // precedes E1, and root.txt closes the list. Directories appear on their own only when empty, as
  // with Deeper, while Holder and E2 show up just as parts of paths.
  const std::vector<std::wstring> expected = {L"\\Lone\\",
                                              L"\\Holder\\E2\\Deeper\\",
                                              L"\\Holder\\E1\\",
                                              L"\\PackageFiles\\chunks.bin",
                                              L"\\PackageFiles\\chunk.bin",
                                              L"\\PackageFiles\\zero.bin",
                                              L"\\PackageFiles\\LICENSE",
                                              L"root.txt"};
  EXPECT_EQ(paths, expected);

  oxtest::ScratchDir dir;
  // No dot anywhere on the way to LICENSE: its parent is asked for as a directory.
  ASSERT_EQ(dir.Path().find(L'.'), std::wstring::npos) << oxtest::Narrow(dir.Path());
  ASSERT_TRUE(e.extractor.ExtractFiles(e.list, L"", dir.Path()));
  EXPECT_EQ(Contents(dir / L"root.txt"), "root");
  EXPECT_EQ(Contents(dir / L"PackageFiles\\LICENSE"), "licence");
  EXPECT_TRUE(oxtest::FileExists(dir / L"PackageFiles\\zero.bin"));
  EXPECT_EQ(Contents(dir / L"PackageFiles\\zero.bin"), "");
  EXPECT_EQ(Contents(dir / L"PackageFiles\\chunk.bin"), block);
  EXPECT_EQ(Contents(dir / L"PackageFiles\\chunks.bin"), more);
  EXPECT_TRUE(IsEmptyDirectory(dir / L"Lone\\"));
  EXPECT_TRUE(IsEmptyDirectory(dir / L"Holder\\E1\\"));
  EXPECT_TRUE(IsEmptyDirectory(dir / L"Holder\\E2\\Deeper\\"));
  // IsEmptyDirectory also accepts a path that does not exist, so this proves that E1 was really
  // created.
  EXPECT_TRUE(IsDirectory(dir / L"Holder\\E1"));
}

TEST(PackageExtract, OneNamedEntryInOtherLetterCase) {
  Extractor e(Pack({Dir("PackageFiles", {File("SetupScript.xml", "<s/>"), File("other.txt", "o")})}));
  ASSERT_TRUE(e.List());
  oxtest::ScratchDir dir;
  // The name must match a whole listed path, but its letter case is ignored. Other entries of the
  // same directory are left out.
  EXPECT_TRUE(e.extractor.ExtractFiles(e.list, L"\\PACKAGEFILES\\setupscript.XML", dir.Path()));
  EXPECT_EQ(Contents(dir / L"PackageFiles\\SetupScript.xml"), "<s/>");
  EXPECT_FALSE(oxtest::FileExists(dir / L"PackageFiles\\other.txt"));

  oxtest::ScratchDir none;
  // A name that matches no entry is a failure, not an extraction of nothing.
  EXPECT_FALSE(e.extractor.ExtractFiles(e.list, L"\\PackageFiles\\missing.txt", none.Path()));
  EXPECT_TRUE(IsEmptyDirectory(none.Path()));
}

TEST(PackageExtract, HostileNamesWriteNothing) {
  // The last name is given with its length, 4 + 1 + 4 = 9, because a plain literal would end at
  // the embedded zero.
  const std::vector<std::string> hostile = {
      "..",      ".",      "",        "a:b.txt",  "a\\b.txt",
      "a/b.txt", "CON",    "nul.txt", "com1.log", "dot.",
      "blank ",  "q?.txt", "star*",   "pipe|x",   std::string("zero\0byte", 9)};
  for (const std::string& name : hostile) {
    // Each name is tried as a file and as a directory in the middle of a path, where inner.txt
    // itself is harmless.
    for (bool asDirectory : {false, true}) {
      std::vector<OxPackItem> root = {File("first.txt", "1")};
      if (asDirectory)
        root.push_back(Dir("Top", {Dir(name, {File("inner.txt", "i")})}));
      else
        root.push_back(Dir("Top", {File(name, "x")}));
      Extractor e(Pack(root));
      // Listing accepts such names; the refusal belongs to extraction.
      ASSERT_TRUE(e.List()) << name;
      oxtest::ScratchDir dir;
      EXPECT_FALSE(e.extractor.ExtractFiles(e.list, L"", dir.Path())) << name;
      // Neither first.txt nor the directory Top may appear, so one bad name has to stop the
      // extraction before it creates anything.
      EXPECT_TRUE(IsEmptyDirectory(dir.Path())) << name << " wrote something";
    }
  }
}

TEST(PackageExtract, TargetsThatCouldLeadOutsideAreRefused) {
  Extractor e(Pack({File("root.txt", "r")}));
  ASSERT_TRUE(e.List());
  oxtest::ScratchDir dir;
  std::wstring noSeparator = dir.Path();
  noSeparator.pop_back();
  // A target has to be a full path ending in a backslash. The rooted form depends on the current
  // drive, and C:drive-relative on that drive's current directory.
  const std::wstring targets[] = {L"", L"relative\\", L"\\rooted\\", L"C:drive-relative\\", noSeparator};
  for (const std::wstring& target : targets)
    EXPECT_FALSE(e.extractor.ExtractFiles(e.list, L"", target)) << oxtest::Narrow(target);
  // Without the separator, joining target and entry name would have put the file beside the
  // scratch directory, under the two names run together.
  EXPECT_FALSE(oxtest::FileExists(noSeparator + L"root.txt"));
  EXPECT_TRUE(IsEmptyDirectory(dir.Path()));
}

TEST(PackageExtract, ADamagedDirectoryFailsTheWholeListing) {
  // A's block takes 3 + 18 + 8 = 29 bytes, so B's starts there. Its base follows the 2 bytes of
  // b.txt and an 18-byte record: 29 + 2 + 18 = 49.
  std::string bytes = Pack({Dir("A", {File("a.txt", "aaa")}), Dir("B", {File("b.txt", "bb")})});
  // B's base (see the native tests for the layout) names another block.
  SetU32(&bytes, 49, 0);
  Extractor e(bytes);
  // A marker entry: a failed listing must neither add to the list nor clear it.
  e.list.push_back(CFileInfo());
  EXPECT_FALSE(e.List());
  EXPECT_EQ(e.list.size(), 1u) << "nothing of a damaged package is listed";
}

TEST(PackageExtract, MissingContainerAndBadEntries) {
  CMemExtractFiles empty;
  CFileInfoList list;
  EXPECT_FALSE(empty.ListFiles(&list));
  oxtest::ScratchDir dir;
  CFileInfo file;
  // A zero-length file at offset 0 asks for no bytes at all, yet it still fails when no container
  // is set. The later cases copy it and change one thing each.
  file.path = u"x.txt";
  file.size = 0;
  file.offset = 0;
  EXPECT_FALSE(empty.WriteEntry(file, dir / L"x.txt"));

  Extractor e(FixtureBytes(L"worked_example.pkg"));
  CFileInfo outside = file;
  outside.offset = 100;
  outside.size = 50;  // runs past the 122 bytes
  EXPECT_FALSE(e.extractor.WriteEntry(outside, dir / L"outside.bin"));
  CFileInfo directory = file;
  // 0x80 marks a directory, which cannot be written as a file.
  directory.flags = 0x80;
  EXPECT_FALSE(e.extractor.WriteEntry(directory, dir / L"dir.bin"));
  EXPECT_FALSE(e.extractor.WriteEntry(file, L""));
  EXPECT_FALSE(oxtest::FileExists(dir / L"outside.bin"));
}

TEST(PackageExtract, AFullDiskFailsTheEntry) {
  // Linux's /dev/full, seen through the test prefix's device drive Y:,
  // answers every write with "disk full". The small file stays in the
  // stream buffer until the close; the large one fails at its first chunk.
  const std::wstring full = L"Y:\\full";
  HANDLE device = CreateFileW(full.c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
  ASSERT_NE(device, INVALID_HANDLE_VALUE) << "the device opens; only its writes fail";
  CloseHandle(device);
  Extractor e(Pack({File("small.txt", "tiny"), File("big.bin", std::string(40000, 'z'))}));
  ASSERT_TRUE(e.List());
  ASSERT_EQ(e.list.size(), 2u);
  oxtest::ScratchDir dir;
  // Each entry fails on the full device and then succeeds in the scratch directory with the same
  // extractor, so the failure comes from the target and does not linger.
  for (const CFileInfo& entry : e.list) {
    EXPECT_FALSE(e.extractor.WriteEntry(entry, full)) << oxtest::Narrow(OxWideFromPackageText(entry.path));
    EXPECT_TRUE(e.extractor.WriteEntry(entry, dir / OxWideFromPackageText(entry.name).c_str()))
        << oxtest::Narrow(OxWideFromPackageText(entry.path));
  }
}

TEST(DirectoryTree, CreatesWhatThePathNames) {
  oxtest::ScratchDir dir;
  const std::wstring root = dir.Path();
  EXPECT_EQ(OxCreateDirectoryTree((root + L"A\\B").c_str()), OX_OK);
  EXPECT_TRUE(IsDirectory(root + L"A\\B"));
  // The last component has a dot and no trailing backslash, so it is taken for a file name: C is
  // made, x.txt is not.
  EXPECT_EQ(OxCreateDirectoryTree((root + L"C\\x.txt").c_str()), OX_OK);
  EXPECT_TRUE(IsDirectory(root + L"C"));
  EXPECT_FALSE(oxtest::FileExists(root + L"C\\x.txt"));
  // A dot in an earlier component has the same effect: D.b is made and E is left out.
  EXPECT_EQ(OxCreateDirectoryTree((root + L"D.b\\E").c_str()), OX_OK);
  EXPECT_TRUE(IsDirectory(root + L"D.b"));
  EXPECT_FALSE(oxtest::FileExists(root + L"D.b\\E"));
  // The trailing backslash settles it: G is a directory despite the dot in F.1.
  EXPECT_EQ(OxCreateDirectoryTree((root + L"F.1\\G\\").c_str()), OX_OK);
  EXPECT_TRUE(IsDirectory(root + L"F.1\\G"));
  // A double backslash, as plain concatenation onto the work directory gives.
  EXPECT_EQ(OxCreateDirectoryTree((root + L"\\H\\I\\").c_str()), OX_OK);
  EXPECT_TRUE(IsDirectory(root + L"H\\I"));

  // A bare drive names no directory that could be created.
  EXPECT_EQ(OxCreateDirectoryTree(L"C:\\"), OX_E_INVALID_ARG);
  EXPECT_EQ(OxCreateDirectoryTree(L"C:"), OX_E_INVALID_ARG);
  EXPECT_EQ(OxCreateDirectoryTree(nullptr), OX_E_INVALID_ARG);

  // A file where a directory should be: the platform's error comes back.
  ASSERT_TRUE(oxtest::WriteFileBytes(root + L"blocker", "x"));
  EXPECT_NE(OxCreateDirectoryTree((root + L"blocker\\J\\").c_str()), OX_OK);
}
