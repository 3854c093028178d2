// The container format at byte level, natively: the worked example, every
// check of the readers, and damaged or hostile containers.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "package/ox_package_format.h"
#include "package/ox_package_writer.h"
#include "tests/package/package_test_util.h"

using namespace oxpkgtest;

namespace {

// Tests the readers, the lister and the writer on byte strings in memory. Containers come from a
// fixture, from Pack or from records laid out by hand, often with one field patched at a computed
// offset. A container is read from its end: signature, root list, then the block each directory
// record names. A list is its records, a base and a count, and is read backwards too. Most tests
// go through List with the shared decoder. A fixture that cannot be opened gives an empty string.
std::string Fixture(const char* name) {
  std::ifstream in(std::string(OX_SOURCE_DIR) + "/tests/fixtures/package/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Latin-1 as UTF-16: every byte is a character, so the structure alone decides.
class Latin1Decoder : public OxNameDecoder {
 public:
  bool Decode(const uint8_t* bytes, uint32_t length, std::u16string* text) const override {
    // Widens each unsigned byte to one UTF-16 unit, so 0xD6 becomes U+00D6 and decoding never
    // fails.
    text->assign(bytes, bytes + length);
    return true;
  }
};

const Latin1Decoder kDecoder;

bool List(const std::string& bytes, std::vector<CFileInfo>* entries) {
  return OxPackageLister(Bytes(bytes), uint32_t(bytes.size()), kDecoder).ListAll(entries);
}

std::vector<OxPackItem> WorkedExampleTree() {
  // The order matters: a.txt is stored before Sub, which puts "abc" at offset 0 and Sub's block at
  // 3.
  return {Dir("Top", {File("a.txt", "abc"), Dir("Sub", {File("b.txt", "de")})})};
}

}  // namespace

TEST(PackageFormat, WorkedExampleFixtureHasTheDocumentedBytes) {
  const std::string bytes = Fixture("worked_example.pkg");
  // Top's block is 3 + 28 + 42 = 73 bytes, the root list 16 + 8 = 24, and the signature with its
  // length 21 + 4 = 25.
  ASSERT_EQ(bytes.size(), 122u);
  // Offset, size, flags, name, then the name's length, placed last because records are read
  // backwards. That is 13 bytes plus the name, here 18, given explicitly since the literal
  // contains zeros.
  const std::string bRecord(
      "\x00\x00\x00\x00\x02\x00\x00\x00\x00"
      "b.txt"
      "\x05\x00\x00\x00",
      18);
  // The record follows "abc" and "de", hence position 5.
  EXPECT_EQ(bytes.substr(5, 18), bRecord);
  // 0x15 is 21, the length of the signature text before it.
  EXPECT_EQ(bytes.substr(114), std::string("st .\x15\x00\x00\x00", 8));
}

TEST(PackageFormat, WriterReproducesTheWorkedExample) {
  EXPECT_EQ(Pack(WorkedExampleTree()), Fixture("worked_example.pkg"));
}

TEST(PackageFormat, WorkedExampleReadsRecordByRecord) {
  const std::string bytes = Fixture("worked_example.pkg");
  // base starts at 99 so that the 0 expected below shows it was written.
  uint32_t base = 99, listStart = 0;
  std::vector<OxPackageRecord> root;
  ASSERT_TRUE(OxOpenContainer(Bytes(bytes), 122, kDecoder, &base, &root, &listStart));
  EXPECT_EQ(base, 0u);
  ASSERT_EQ(root.size(), 1u);
  EXPECT_EQ(root[0].name, u"Top");
  EXPECT_EQ(root[0].flags, 0x80);
  EXPECT_EQ(root[0].offset, 0u);
  EXPECT_EQ(root[0].size, 73u);

  // The cursor goes to the end of Top's block: offset 0 plus size 73 from its root record.
  uint32_t cursor = 73;
  std::vector<OxPackageRecord> top;
  ASSERT_TRUE(OxReadFileListBytes(Bytes(bytes), &cursor, kDecoder, &base, &top));
  EXPECT_EQ(base, 0u);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].name, u"Sub");  // the last stored record is read first
  EXPECT_EQ(top[0].offset, 3u);
  EXPECT_EQ(top[0].size, 28u);
  EXPECT_EQ(top[1].name, u"a.txt");
  EXPECT_EQ(top[1].size, 3u);

  // Sub's record gives offset 3 and size 28, so its list ends at 31.
  cursor = 3 + 28;
  std::vector<OxPackageRecord> sub;
  ASSERT_TRUE(OxReadFileListBytes(Bytes(bytes), &cursor, kDecoder, &base, &sub));
  EXPECT_EQ(base, 3u);
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_EQ(sub[0].name, u"b.txt");
  // A record's offset is relative to its list's base, which is where the block starts: 3 + 0 = 3.
  EXPECT_EQ(base + sub[0].offset, 3u);
  EXPECT_EQ(sub[0].size, 2u);
}

TEST(PackageFormat, WorkedExampleListsInTheEngineOrder) {
  std::vector<CFileInfo> entries;
  ASSERT_TRUE(List(Fixture("worked_example.pkg"), &entries));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].path, u"\\Top\\Sub\\b.txt");
  // The lister has already added the base, so entries hold positions in the container.
  EXPECT_EQ(entries[0].offset, 3u);
  EXPECT_EQ(entries[0].size, 2u);
  EXPECT_EQ(entries[1].path, u"\\Top\\a.txt");
  EXPECT_EQ(entries[1].offset, 0u);
  EXPECT_EQ(entries[1].size, 3u);
}

TEST(PackageFormat, EmptyDirectoriesAreListedOnceWithATrailingBackslash) {
  const std::string bytes = Pack({Dir("Holder", {Dir("E1"), Dir("E2")}), Dir("Lone"), File("root.txt", "r")});
  std::vector<CFileInfo> entries;
  ASSERT_TRUE(List(bytes, &entries));
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].path, u"root.txt");  // a root file has no leading backslash
  EXPECT_EQ(entries[1].path, u"\\Lone\\");
  EXPECT_EQ(entries[2].path, u"\\Holder\\E2\\");
  EXPECT_EQ(entries[3].path, u"\\Holder\\E1\\");
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(entries[i].flags, 0x80) << i;
    // An empty directory's block is just a base and a count, 4 bytes each.
    EXPECT_EQ(entries[i].size, 8u) << i;
  }
}

TEST(PackageFormat, ContainerOpeningChecks) {
  const std::string good = Fixture("worked_example.pkg");
  std::string longSignature = good;
  // The last four bytes, at 118, hold the signature length; the text itself occupies 97 to 117.
  SetU32(&longSignature, 118, 260);
  std::string beyond = good;
  SetU32(&beyond, 118, 119);  // more than the 118 bytes before it
  std::string lower = good;
  lower[97] = 't';
  // The text is one character shorter, so the length field is set to 20 as well. Otherwise the
  // length would be wrong too and the case would not isolate the wording.
  std::string noBlank = good.substr(0, 97) + "This is a file list." + good.substr(118);
  SetU32(&noBlank, noBlank.size() - 4, 20);
  std::string otherStop = good;
  otherStop[117] = '!';
  struct Case {
    const char* what;
    std::string bytes;
    bool opens;
  };
  const Case cases[] = {
      {"empty", "", false},
      {"3 bytes", good.substr(119), false},
      {"only the signature", good.substr(97), false},
      {"signature length 260", longSignature, false},
      {"signature longer than the bytes before it", beyond, false},
      {"lower-case first letter", lower, false},
      {"no blank before the stop", noBlank, false},
      {"another last character", otherStop, false},
      {"root with no records", RootOnly("", 0), true},
      {"the worked example", good, true},
  };
  for (const Case& c : cases) {
    uint32_t base = 0, listStart = 0;
    std::vector<OxPackageRecord> records;
    // The empty case also passes a null pointer along with size 0.
    EXPECT_EQ(OxOpenContainer(c.bytes.empty() ? nullptr : Bytes(c.bytes), uint32_t(c.bytes.size()), kDecoder,
                              &base, &records, &listStart),
              c.opens)
        << c.what;
  }
}

TEST(PackageFormat, NameLengthLimit) {
  struct Case {
    size_t length;
    bool reads;
  };
  // 259 characters is the longest name that reads; a length of zero is accepted at this level.
  const Case cases[] = {{0, true}, {259, true}, {260, false}};
  for (const Case& c : cases) {
    std::string records;
    PutRecord(&records, 0, 1, 0, std::string(c.length, 'n'));
    const std::string bytes = RootOnly(records, 1, "x");
    std::vector<CFileInfo> entries;
    EXPECT_EQ(List(bytes, &entries), c.reads) << c.length;
    if (c.reads) {
      ASSERT_EQ(entries.size(), 1u);
      EXPECT_EQ(entries[0].name.size(), c.length);
    }
  }
}

TEST(PackageFormat, EmptyNameIsReadButUnsafe) {
  std::string records;
  PutRecord(&records, 0, 1, 0, "");
  std::vector<CFileInfo> entries;
  ASSERT_TRUE(List(RootOnly(records, 1, "x"), &entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].name.empty());
  // Reading and safety are separate verdicts: the entry is listed but marked, and extraction
  // refuses such a name.
  EXPECT_FALSE(entries[0].safeNames);
}

TEST(PackageFormat, CountLargerThanTheRecordsFails) {
  std::string records;
  PutRecord(&records, 0, 1, 0, "a");
  // One record is present, so a count of 2 already asks for more than the list holds; the largest
  // count must fail in the same way instead of running on.
  for (uint32_t count : {2u, 0xFFFFFFFFu}) {
    std::vector<CFileInfo> entries;
    EXPECT_FALSE(List(RootOnly(records, count, "x"), &entries)) << count;
    EXPECT_TRUE(entries.empty());
  }
}

TEST(PackageFormat, RootFlagsOtherThan0x80AreFilesBelowTheRootTopBitIsADirectory) {
  // At the root 0x81 is a file; the same byte below the root opens a directory.
  std::string rootRecords;
  // Below the root the top bit of 0x81 would mean a directory, but here the whole byte is compared
  // with 0x80.
  PutRecord(&rootRecords, 0, 1, 0x81, "odd");
  std::vector<CFileInfo> entries;
  ASSERT_TRUE(List(RootOnly(rootRecords, 1, "x"), &entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path, u"odd");

  std::string nested = Pack({Dir("Top", {Dir("Inner")})});
  // Inner's block (8 bytes), then its record in Top's list: offset, size, flags.
  const size_t innerFlags = 8 + 8;
  ASSERT_EQ(uint8_t(nested[innerFlags]), 0x80);
  // 0xC3 keeps the top bit among others, so Inner is still a directory and is listed with its
  // trailing backslash.
  nested[innerFlags] = char(0xC3);
  entries.clear();
  ASSERT_TRUE(List(nested, &entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path, u"\\Top\\Inner\\");
}

TEST(PackageFormat, DamagedContainersFailTheWholeListing) {
  const std::string good = Pack({Dir("A", {File("a.txt", "aaa")}), Dir("B", {File("b.txt", "bb")})});
  ASSERT_FALSE(good.empty());
  std::vector<CFileInfo> sane;
  // The undamaged container must list first, so that each failure below can be put down to its one
  // patched field.
  ASSERT_TRUE(List(good, &sane));
  ASSERT_EQ(sane.size(), 2u);

  // Layout: a.txt(3) A-list(8+13+5) b.txt(2) B-list(8+13+5) root list ...
  const size_t aList = 3, aBase = aList + 18, bStart = aBase + 8, bList = bStart + 2;
  // In numbers: B's base is at 49, the root records begin at 57, and B's record is at 57 + 14 =
  // 71, after A's 13 + 1 bytes.
  const size_t bBase = bList + 18, rootRecords = bBase + 8, bRecord = rootRecords + 14;
  // These check the computed offsets against fields of known value before anything is patched.
  ASSERT_EQ(GetU32(good, aBase), 0u);
  ASSERT_EQ(GetU32(good, bBase), bStart);
  ASSERT_EQ(GetU32(good, bRecord), bStart);

  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  };
  // In a record, +0 is the offset and +4 the size; in a list's tail, +4 after the base is the
  // count. B's block runs from 29 to 57, so a size of 36 reaches 65, inside the root list. With
  // size 0xFFFFFFF0 the end wraps to 13 in 32 bits and looks harmless. A size of 7 cannot hold the
  // 8-byte tail.
  const Case cases[] = {
      {"file bytes beyond the container", aList + 0, 0xFFFFFF00u},
      {"file size beyond its directory", aList + 4, 4000},
      {"file size wrapping past 2^32", aList + 4, 0xFFFFFFFEu},
      {"directory list end beyond the container", bRecord + 4, 5000},
      {"directory offset and size wrapping", bRecord + 4, 0xFFFFFFF0u},
      {"directory reaching into the root list", bRecord + 4, 28 + 8},
      {"child base naming another block", bBase, 0},
      {"directory block shorter than a list", bRecord + 4, 7},
      {"count larger than the records", bBase + 4, 3},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    SetU32(&bytes, c.at, c.value);
    std::vector<CFileInfo> entries(1);  // what was there stays untouched
    EXPECT_FALSE(List(bytes, &entries)) << c.what;
    EXPECT_EQ(entries.size(), 1u) << c.what;
  }
}

TEST(PackageFormat, ARecordPointingBackIntoItsOwnDirectoryCannotLoop) {
  // Top's list holds a directory record whose block is Top's block itself.
  std::string bytes;
  // Self's record takes 13 + 4 = 17 bytes and the tail 8, so Top's block is 25 bytes.
  std::string topRecords;
  PutRecord(&topRecords, 0, 0, 0x80, "Self");  // size patched below
  bytes += topRecords;
  PutU32(&bytes, 0);  // Top's base
  PutU32(&bytes, 1);
  const uint32_t topSize = uint32_t(bytes.size());
  // Position 4 is the size field of the first record. Self now has offset 0 and size 25, exactly
  // Top's own range, and following it would open the same list again.
  SetU32(&bytes, 4, topSize);  // Self covers all of Top
  std::string root;
  PutRecord(&root, 0, topSize, 0x80, "Top");
  bytes += root;
  PutU32(&bytes, 0);
  PutU32(&bytes, 1);
  PutSignature(&bytes);
  std::vector<CFileInfo> entries;
  EXPECT_FALSE(List(bytes, &entries));
  EXPECT_TRUE(entries.empty());
}

namespace {

// A chain of directories D, each holding the next; the last one is empty.
std::string NestedChain(uint32_t depth) {
  std::string bytes;
  PutU32(&bytes, 0);
  PutU32(&bytes, 0);  // the innermost, empty directory at offset 0
  // Every block starts at offset 0, so a child's size is simply the number of bytes written so
  // far: 8, then 30, then 52.
  uint32_t childSize = 8;
  // Starts at 1 because the innermost directory is already written; the root record after the loop
  // names the outermost one.
  for (uint32_t level = 1; level < depth; ++level) {
    PutRecord(&bytes, 0, childSize, 0x80, "D");
    PutU32(&bytes, 0);
    PutU32(&bytes, 1);
    childSize = uint32_t(bytes.size());
  }
  std::string root;
  PutRecord(&root, 0, childSize, 0x80, "D");
  bytes += root;
  PutU32(&bytes, 0);
  PutU32(&bytes, 1);
  PutSignature(&bytes);
  return bytes;
}

}  // namespace

TEST(PackageFormat, NestingDepthIsBounded) {
  std::vector<CFileInfo> entries;
  ASSERT_TRUE(List(NestedChain(OX_PACKAGE_MAX_DEPTH), &entries));
  ASSERT_EQ(entries.size(), 1u);
  // Each level adds a backslash and a D, and the empty directory ends in one more backslash: depth
  // 2 gives \D\D\, 5 characters.
  EXPECT_EQ(entries[0].path.size(), 2u * OX_PACKAGE_MAX_DEPTH + 1);
  entries.clear();
  // One level more than the limit fails the listing.
  EXPECT_FALSE(List(NestedChain(OX_PACKAGE_MAX_DEPTH + 1), &entries));
}

TEST(PackageFormat, RecordRangeChecksCannotWrap) {
  struct Case {
    uint32_t base, offset, size, start, end;
    bool inside;
  };
  // The columns are base, offset, size, then the allowed start and end. 10 + 0xFFFFFFF6 is 2^32,
  // which would wrap to 0 and seem to fit; 10 + 5 + 0xFFFFFFFE would wrap to 13. An empty range
  // may sit exactly at the end, as 4 + 6 = 10 does, but not past it. The last case fails because 2
  // lies before start 3.
  const Case cases[] = {
      {0, 0, 10, 0, 10, true},
      {0, 0, 11, 0, 10, false},
      {4, 6, 0, 0, 10, true},
      {4, 7, 0, 0, 10, false},
      {10, 0xFFFFFFF6u, 10, 0, 20, false},
      {10, 5, 0xFFFFFFFEu, 0, 20, false},
      {0xFFFFFFF0u, 0x0F, 0, 0, 0xFFFFFFFFu, true},
      {0xFFFFFFF0u, 0x0E, 1, 0, 0xFFFFFFFFu, true},
      {0xFFFFFFF0u, 0x0F, 1, 0, 0xFFFFFFFFu, false},
      {0xFFFFFFF0u, 0x10, 0, 0, 0xFFFFFFFFu, false},
      {2, 0, 1, 3, 10, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OxRecordInside(c.base, c.offset, c.size, c.start, c.end), c.inside)
        << c.base << "+" << c.offset << "+" << c.size;
  }
}

TEST(PackageFormat, SafeEntryNames) {
  struct Case {
    const char16_t* name;
    bool safe;
  };
  // Windows device names are refused in any letter case, with or without an extension, even with a
  // blank before the dot. The digits 1 to 9 and superscript one, two and three complete COM and
  // LPT; CONSOLE, COM10, LPT0 and superscript four are ordinary names. A leading dot is fine, a
  // trailing dot or blank is not.
  const Case cases[] = {
      {u"SetupScript.xml", true},
      {u"LICENSE", true},
      {u"a b.txt", true},
      {u".hidden", true},
      {u"CONSOLE", true},
      {u"COM10", true},
      {u"LPT0", true},
      {u"\u4e57.txt", true},
      {u"", false},
      {u".", false},
      {u"..", false},
      {u"a\\b", false},
      {u"a/b", false},
      {u"c:x", false},
      {u"a<b", false},
      {u"a>b", false},
      {u"a\"b", false},
      {u"a|b", false},
      {u"a?b", false},
      {u"a*b", false},
      {u"tab\there", false},
      {u"trailing.", false},
      {u"trailing ", false},
      {u"CON", false},
      {u"con.txt", false},
      {u"Nul.tar.gz", false},
      {u"AUX .txt", false},
      {u"PRN", false},
      {u"COM1", false},
      {u"lpt9.log", false},
      {u"COM\u00B9", false},
      {u"lpt\u00B2.txt", false},
      {u"COM\u00B3", false},
      {u"COM\u2074", true},
  };
  for (const Case& c : cases) {
    std::u16string name(c.name);
    EXPECT_EQ(OxIsSafeEntryName(name), c.safe) << std::string(name.begin(), name.end());
  }
  // Built piece by piece, because constructing from a literal would stop at the zero.
  std::u16string withZero(u"a");
  withZero.push_back(u'\0');
  withZero += u"b";
  EXPECT_FALSE(OxIsSafeEntryName(withZero));
}

TEST(PackageFormat, SafeEntryPaths) {
  struct Case {
    const char16_t* path;
    bool safe;
  };
  // Each component between backslashes has to be a safe name. One leading and one trailing
  // backslash are allowed, but an empty component in the middle is not, nor is a path without any
  // component.
  const Case cases[] = {
      {u"\\PackageFiles\\SetupScript.xml", true},
      {u"root.txt", true},
      {u"\\Top\\Empty\\", true},
      {u"\\Top\\..\\x", false},
      {u"\\Top\\\\x", false},
      {u"\\", false},
      {u"", false},
      {u"\\Top\\CON\\a.txt", false},
  };
  for (const Case& c : cases) {
    std::u16string path(c.path);
    EXPECT_EQ(OxIsSafeEntryPath(path), c.safe) << std::string(path.begin(), path.end());
  }
}

TEST(PackageFormat, WriterRefusesWhatTheFormatCannotHold) {
  InlineContent content;
  OxMemoryPackSink sink;
  std::string error;
  EXPECT_FALSE(OxWritePackage({File(std::string(260, 'n'), "x")}, content, sink, &error));
  EXPECT_NE(error.find("260"), std::string::npos) << error;
  // Still empty, so the refusal comes before the first byte is output.
  EXPECT_TRUE(sink.bytes.empty());

  OxPackItem huge = File("huge.bin", "");
  // Only the declared size is huge. It is 16 bytes short of 4 GiB, and the record (21), list tail
  // (8) and signature (25) add 54, which takes the total past what 32-bit offsets can express.
  huge.size = 0xFFFFFFF0ull;
  EXPECT_GT(OxPackageLength({huge}), 0xFFFFFFFFull);
  error.clear();
  EXPECT_FALSE(OxWritePackage({huge}, content, sink, &error));
  EXPECT_NE(error.find("4 GiB"), std::string::npos) << error;
  EXPECT_TRUE(sink.bytes.empty());
}

TEST(PackageFormat, ListingOneDirectoryKeepsWhatCameBeforeADamagedList) {
  // Top stores Bad, then z.txt; reading visits z.txt first.
  std::string bytes = Pack({Dir("Top", {Dir("Bad", {File("b", "bb")}), File("z.txt", "z")})});
  ASSERT_EQ(GetU32(bytes, 16), 0u);  // Bad's base
  // Bad's block starts at 0, so a base of 5 no longer matches it. The field is at 2 + 14 = 16,
  // after Bad's file and its record.
  SetU32(&bytes, 16, 5);
  CFileInfo top;
  top.name = u"Top";
  top.offset = 0;
  // Bad's block 24, z.txt 1, two records 16 + 18 and the tail 8 make 67.
  top.size = 67;
  top.flags = 0x80;
  std::vector<CFileInfo> entries;
  OxPackageLister lister(Bytes(bytes), uint32_t(bytes.size()), kDecoder);
  // On failure ListDirectory leaves the entries found so far in place, while ListAll below hands
  // back none.
  EXPECT_FALSE(lister.ListDirectory(u"\\", top, &entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path, u"\\Top\\z.txt");
  entries.clear();
  EXPECT_FALSE(lister.ListAll(&entries));
  EXPECT_TRUE(entries.empty());
}

namespace {

// Levels of directories whose list names the one below through `names`
// records; the innermost holds one file. With two names per level the tree
// is a graph of one block per level that lists 2^levels files.
std::string SharedChain(uint32_t levels, const std::vector<std::string>& names) {
  std::string bytes = "x";
  // The innermost block is 1 + 14 + 8 = 23 bytes, with its file at offset 0.
  PutRecord(&bytes, 0, 1, 0, "f");
  PutU32(&bytes, 0);
  PutU32(&bytes, 1);
  // The last pass writes the root list, as the signature follows directly.
  for (uint32_t level = 0; level <= levels; ++level) {
    const uint32_t childSize = uint32_t(bytes.size());
    // The records differ in name but point at the same block, which starts at 0 and spans
    // everything written so far.
    for (const std::string& name : names) PutRecord(&bytes, 0, childSize, 0x80, name);
    PutU32(&bytes, 0);
    PutU32(&bytes, uint32_t(names.size()));
  }
  PutSignature(&bytes);
  return bytes;
}

}  // namespace

TEST(PackageFormat, BlocksReachedTwiceAreRefused) {
  std::vector<CFileInfo> entries;
  // The chain with one name per level lists normally, so neither its depth nor its layout explains
  // the refusal below.
  ASSERT_TRUE(List(SharedChain(12, {"a"}), &entries));
  EXPECT_EQ(entries.size(), 1u);
  // 4,096 files from a few hundred bytes if the shared blocks were followed.
  const std::string doubled = SharedChain(12, {"a", "b"});
  EXPECT_LT(doubled.size(), 700u);
  entries.clear();
  EXPECT_FALSE(List(doubled, &entries));
  EXPECT_TRUE(entries.empty());
}

TEST(PackageFormat, RecordsOfOneListMayNotOverlap) {
  struct Range {
    uint32_t offset, size;
  };
  struct Case {
    const char* what;
    std::vector<Range> files;
    bool listed;
  };
  // Ranges exclude their end, so {0, 3} and {3, 3} merely touch, while {0, 4} and {3, 3} share
  // byte 3. Empty files occupy nothing and may share a position, even the end at 6. The order in
  // which records are stored does not matter.
  const Case cases[] = {
      {"side by side", {{0, 3}, {3, 3}}, true},
      {"empty files share a position", {{0, 0}, {0, 0}, {0, 6}, {6, 0}}, true},
      {"stored out of order", {{4, 2}, {0, 4}}, true},
      {"one byte shared", {{0, 4}, {3, 3}}, false},
      {"one inside the other", {{0, 6}, {2, 1}}, false},
      {"the same bytes twice", {{1, 2}, {1, 2}}, false},
  };
  for (const Case& c : cases) {
    std::string records;
    char name = 'a';
    // The names run a, b, c, so a refusal cannot come from a repeated name.
    for (const Range& file : c.files) PutRecord(&records, file.offset, file.size, 0, std::string(1, name++));
    // Six bytes of content hold all the ranges above, which leaves overlap as the one possible
    // reason to fail.
    const std::string bytes = RootOnly(records, uint32_t(c.files.size()), "abcdef");
    std::vector<CFileInfo> entries;
    EXPECT_EQ(List(bytes, &entries), c.listed) << c.what;
    EXPECT_EQ(entries.size(), c.listed ? c.files.size() : 0u) << c.what;
  }
}

TEST(PackageFormat, OverlapBelowTheRootIsRefusedWhenOneDirectoryIsListed) {
  // The root names block a (59 bytes: the innermost directory's 23, two
  // records of 14 and the list's tail), whose list names the innermost
  // directory twice.
  std::string bytes = SharedChain(1, {"a", "b"});
  const uint32_t topSize = 59;
  CFileInfo top;
  top.name = u"a";
  top.offset = 0;
  top.size = topSize;
  top.flags = 0x80;
  std::vector<CFileInfo> entries;
  OxPackageLister lister(Bytes(bytes), uint32_t(bytes.size()), kDecoder);
  // The listing starts at a, not at the root, so the root's own pair of overlapping records plays
  // no part. The refusal has to come from a's list, and before any file below it is added.
  EXPECT_FALSE(lister.ListDirectory(u"\\", top, &entries));
  EXPECT_TRUE(entries.empty());
}
