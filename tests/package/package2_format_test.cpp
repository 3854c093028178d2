// The second container format natively: round trips through the packer's
// writer and the reader, the marker that keeps the two formats apart, and
// every hostile layout refused as a damaged package. Built with the address
// sanitizer.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "package/ox_package2_format.h"
#include "package/ox_package_format.h"
#include "tests/package/package2_test_util.h"

using namespace oxpkgtest;

namespace {

// A fixture that can't be opened gives an empty string, not an error, so the caller has to check
// for that.
std::string Fixture(const char* name) {
  std::ifstream in(std::string(OX_SOURCE_DIR) + "/tests/fixtures/package/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes that compress somewhat, like code: runs of a few words with noise.
std::string Payload(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  // Adding 1 keeps seed 0 usable: the state starts at 1, while a state of 0 would never change.
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // About one byte in eight, when the low three bits are zero, is noise. The others follow the
    // 16-character phrase by position, and i % 16 never reaches its terminator.
    bytes[i] = (state & 7) == 0 ? char(state >> 24) : "push ebp mov esp"[i % 16];
  }
  return bytes;
}

std::string RandomBytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  // Setting the low bit rules out the zero state, but it also makes neighbouring seeds such as 2
  // and 3 give the same bytes.
  uint32_t state = seed | 1;
  for (size_t i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    bytes[i] = char(state >> 11);
  }
  return bytes;
}

// The order of the members matters: status is initialised by calling Open, which uses the hasher,
// the reader and the problem, so these three must be declared before it.
struct Opened {
  OxOpensslSha256 hasher;
  OxPackage2Reader reader;
  OxPackage2Problem problem;
  OxPackage2Status status;
  explicit Opened(const std::string& bytes)
      : status(reader.Open(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), hasher, &problem)) {}
};

// Every file of the tree in the order the writer stores them.
void Flatten(const std::vector<OxPackItem>& items, std::vector<std::string>* contents) {
  // Goes depth first and adds nothing for a directory itself. PackageFiles with a, b and sub
  // holding e, followed by root.txt, gives the contents of a, b, e and root.txt.
  for (const OxPackItem& item : items) {
    if (item.directory)
      Flatten(item.children, contents);
    else
      contents->push_back(item.source);
  }
}

// The ASSERTs leave only this function, so a caller that loops over cases still runs the remaining
// ones; the label tells which one failed.
void ExpectRoundTrip(const std::vector<OxPackItem>& tree, OxPack2Settings settings, const char* label) {
  std::string error;
  const std::string bytes = Pack2(tree, settings, &error);
  // Empty output means that the writer refused. Even a tree without files has to give some bytes,
  // which the "nothing" case relies on.
  ASSERT_FALSE(bytes.empty()) << label << ": " << error;
  std::vector<std::string> expected;
  Flatten(tree, &expected);
  Opened opened(bytes);
  ASSERT_EQ(opened.status, OxPackage2Status::kOk) << label << ": " << opened.problem.what;
  RecordingSink sink;
  ASSERT_EQ(opened.reader.StreamAll(sink, opened.hasher, &opened.problem), OxPackage2Status::kOk)
      << label << ": " << opened.problem.what;
  std::vector<std::string> got;
  // Entries also lists empty directories, and the sink's files are indexed by entry number, so
  // directories are skipped here to line up with Flatten. An entry the sink never reached counts
  // as empty and then fails the comparison, unless the file was meant to be empty.
  for (size_t i = 0; i < opened.reader.Entries().size(); ++i)
    if (!opened.reader.Entries()[i].directory)
      got.push_back(i < sink.files.size() ? sink.files[i] : std::string());
  ASSERT_EQ(got.size(), expected.size()) << label;
  for (size_t i = 0; i < got.size(); ++i) ASSERT_TRUE(got[i] == expected[i]) << label << ": file " << i;
  EXPECT_TRUE(sink.failed.empty()) << label;
}

// 64 KiB is the smallest block the writer accepts, so payloads of a few hundred kilobytes already
// cover several blocks. The window of 2^17 bytes is twice the block.
OxPack2Settings SmallBlocks() {
  OxPack2Settings settings;
  settings.level = 3;
  settings.blockSize = 64 << 10;
  settings.windowLog = 17;
  return settings;
}

}  // namespace

TEST(Package2Format, RoundTripsTheSizesAroundABlock) {
  // Must stay equal to the blockSize in SmallBlocks(), or the sizes below no longer fall on the
  // edges of a block.
  const size_t block = 64 << 10;
  struct Case {
    const char* label;
    std::vector<OxPackItem> tree;
  };
  // In the last case, a ends 3 bytes before the block is full, so b's 10 bytes fall on both sides
  // of the boundary, 3 and 7. c has no bytes at all, and d is longer than what is left of any one
  // block.
  const Case cases[] = {
      {"nothing", {}},
      {"an empty file", {File("empty.bin", "")}},
      {"one byte", {File("one.bin", "x")}},
      {"exactly a block", {File("block.bin", Payload(block, 1))}},
      {"a block plus one", {File("block1.bin", Payload(block + 1, 2))}},
      {"random bytes are stored", {File("random.bin", RandomBytes(3 * block + 7, 3))}},
      {"files across blocks",
       {Dir("PackageFiles", {File("a", Payload(block - 3, 4)), File("b", Payload(10, 5)), File("c", ""),
                             File("d", Payload(2 * block, 6)), Dir("empty"), Dir("sub", {File("e", "e")})}),
        File("root.txt", "at the root")}},
  };
  for (const Case& c : cases) ExpectRoundTrip(c.tree, SmallBlocks(), c.label);
}

TEST(Package2Format, RoundTripsTenThousandSmallFiles) {
  // Sizes run from 0 to 96 and start again, so 104 of the files are empty. Together they hold
  // 479,604 bytes, a little over seven blocks, so more than a thousand entries share one block.
  std::vector<OxPackItem> files;
  for (int i = 0; i < 10000; ++i)
    files.push_back(File("f" + std::to_string(i) + ".txt", Payload(size_t(i % 97), uint32_t(i))));
  ExpectRoundTrip({Dir("PackageFiles", std::move(files))}, SmallBlocks(), "10,000 files");
}

TEST(Package2Format, RoundTripsAHundredMegabyteFile) {
  // Only the level is set; block size and window stay at the writer's defaults, which the tests
  // with SmallBlocks() don't cover.
  OxPack2Settings settings;
  settings.level = 1;
  ExpectRoundTrip({File("big.bin", Payload(100u << 20, 7))}, settings, "100 MB");
}

TEST(Package2Format, NamesAreUtf8AndComeBackAsUtf16) {
  // Chinese, Greek, and an emoji outside the BMP (a surrogate pair).
  const std::string names[] = {"\xE4\xB8\xAD\xE6\x96\x87.txt",
                               "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC",
                               "\xF0\x9F\x98\x80.bin"};
  const std::u16string expected[] = {u"\\PackageFiles\\\u4E2D\u6587.txt",
                                     u"\\PackageFiles\\\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC",
                                     u"\\PackageFiles\\\U0001F600.bin"};
  std::vector<OxPackItem> files;
  for (const std::string& name : names) files.push_back(File(name, name));
  const std::string bytes = Pack2({Dir("PackageFiles", files)}, SmallBlocks());
  Opened opened(bytes);
  ASSERT_EQ(opened.status, OxPackage2Status::kOk);
  // PackageFiles has no entry of its own: a directory that holds something exists only as part of
  // its files' paths.
  ASSERT_EQ(opened.reader.Entries().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(opened.reader.Entries()[i].path == expected[i]) << i;
    EXPECT_TRUE(opened.reader.Entries()[i].safeNames) << i;
  }
}

TEST(Package2Format, OneEntryStreamsAloneFromItsBlock) {
  const std::vector<OxPackItem> tree = {
      Dir("PackageFiles", {File("a", Payload(100000, 1)), File("b", Payload(70000, 2)),
                           File("c", RandomBytes(90000, 3)), File("d", "")})};
  const std::string bytes = Pack2(tree, SmallBlocks());
  Opened opened(bytes);
  ASSERT_EQ(opened.status, OxPackage2Status::kOk);
  // The files add up to 260,000 bytes, just under four blocks of 65,536, so all four are needed
  // and both a and b cross a boundary.
  ASSERT_GT(opened.reader.Blocks().size(), 3u);
  std::vector<std::string> expected;
  Flatten(tree, &expected);
  // Runs from the last entry to the first, so each call has to go back in the payload and can't
  // continue from the one before. The empty d comes first. Using i for both lists works because
  // this tree has no empty directory, which would take an entry number.
  for (size_t i = expected.size(); i-- > 0;) {
    RecordingSink sink;
    ASSERT_EQ(opened.reader.StreamEntry(i, sink, opened.hasher, &opened.problem), OxPackage2Status::kOk) << i;
    // The sink's list reaches exactly to entry i, so nothing after it was delivered.
    ASSERT_TRUE(sink.files.size() == i + 1 && sink.files[i] == expected[i]) << i;
    // Entries that share a block with this one may have to be decoded to reach it, but they are
    // not reported as verified.
    EXPECT_EQ(sink.verifiedCount, 1u) << i;
  }
}

TEST(Package2Format, WriterRefusesBadSettingsAndNames) {
  struct Case {
    const char* label;
    OxPack2Settings settings;
    std::vector<OxPackItem> tree;
  };
  // Each of these differs from the defaults in one field, so a refusal can only come from that
  // field.
  OxPack2Settings wideWindow, tinyBlock, badLevel;
  wideWindow.windowLog = 28;
  tinyBlock.blockSize = 1000;
  badLevel.level = 40;
  // C0 AF is an overlong form of "/" (U+002F), which a lenient decoder would turn into a path
  // separator. 256 letters are one more than the 255 UTF-16 units that Windows file systems allow
  // in a name.
  const Case cases[] = {
      {"window above the cap", wideWindow, {File("a", "a")}},
      {"block below 64 KiB", tinyBlock, {File("a", "a")}},
      {"level 40", badLevel, {File("a", "a")}},
      {"invalid UTF-8", OxPack2Settings(), {File("\xC0\xAF", "a")}},
      {"256 UTF-16 units", OxPack2Settings(), {File(std::string(256, 'n'), "a")}},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_TRUE(Pack2(c.tree, c.settings, &error).empty()) << c.label;
    EXPECT_FALSE(error.empty()) << c.label;
  }
}

// The two formats are told apart by their bytes alone. A readable first-
// format container ends with 15 00 00 00; the second format ends with its
// magic, whose last four bytes differ. Proven on every first-format fixture
// and every single-byte change of it, and on containers the writer makes.
TEST(Package2Format, NoFirstFormatContainerLooksLikeTheSecond) {
  // The third container has the second format's magic as a file name, so the magic occurs inside
  // it without being at its start and end. The length 8 is passed because the magic is bytes, not
  // a terminated string.
  std::vector<std::string> firstFormat = {
      Fixture("worked_example.pkg"),
      Pack({Dir("PackageFiles", {File("SetupScript.xml", "<s/>"), Dir("empty")})}),
      Pack({File(std::string(reinterpret_cast<const char*>(OX_PACKAGE2_MAGIC), 8), "x")}),
  };
  // A first-format container whose first stored file is a second-format
  // package: its magic at the start and a first-format end.
  firstFormat.push_back(Pack({File("inner.pkg", Pack2({File("a", "a")}, SmallBlocks()))}));
  for (const std::string& container : firstFormat) {
    // A missing fixture or a failed Pack gives an empty string, which would pass the check below
    // without testing anything.
    ASSERT_FALSE(container.empty());
    EXPECT_FALSE(OxIsPackage2(Bytes(container), container.size()));
    std::string changed = container;
    for (size_t at = 0; at < changed.size(); ++at) {
      const char original = changed[at];
      // Four values are tried at each position, not all 256.
      for (uint8_t value : {0x00, 0x1A, 0x89, 0xFF}) {
        changed[at] = char(value);
        ASSERT_FALSE(OxIsPackage2(Bytes(changed), changed.size())) << at;
      }
      // Put back before moving on, so that no more than one byte differs from the valid container
      // at a time.
      changed[at] = original;
    }
  }
}

TEST(Package2Format, NoSecondFormatContainerListsAsTheFirst) {
  const std::string bytes = Pack2({Dir("PackageFiles", {File("SetupScript.xml", "<s/>")})}, SmallBlocks());
  ASSERT_TRUE(OxIsPackage2(Bytes(bytes), bytes.size()));
  class Latin1 : public OxNameDecoder {
   public:
    // Accepts any bytes and widens each to one UTF-16 unit, so when the lister refuses the
    // container, the reason can't be a name that failed to decode.
    bool Decode(const uint8_t* b, uint32_t n, std::u16string* t) const override {
      t->assign(b, b + n);
      return true;
    }
  } decoder;
  std::vector<CFileInfo> entries;
  EXPECT_FALSE(OxPackageLister(Bytes(bytes), uint32_t(bytes.size()), decoder).ListAll(&entries));
}

namespace {

// A valid hand-made package: a zstd block and a stored one, a file across
// them, an empty directory.
HandPackage BasePackage() {
  // The tests below rely on these numbers. Entry 0 takes the first 1,000 bytes of block 0; entry 1
  // takes the other 4,000 and the 3 of the stored block, so it crosses from one to the other. The
  // sizes of the files, 1,000 + 4,003, equal those of the blocks, 5,000 + 3, and a change to one
  // side alone is refused.
  const std::string compressible = Payload(5000, 9);
  HandPackage package;
  package.windowLog = 20;
  package.blocks = {ZstdBlock(compressible), StoredBlock("xyz")};
  package.entries = {HandFile({"PackageFiles", "SetupScript.xml"}, compressible.substr(0, 1000)),
                     HandFile({"PackageFiles", "big.bin"}, compressible.substr(1000) + "xyz")};
  // Entry 2, the one the path tests rename: as a directory it has no content, so a new name leaves
  // the sizes as they were.
  HandEntry empty;
  empty.names = {"PackageFiles", "empty"};
  empty.directory = true;
  package.entries.push_back(empty);
  return package;
}

void SetU64(std::string* bytes, size_t at, uint64_t value) {
  // Least significant byte first. 1ull << 40 puts 1 in the sixth byte and 0 in the other seven.
  // All eight positions must lie inside the string.
  for (int i = 0; i < 8; ++i) (*bytes)[at + i] = char(value >> (8 * i));
}

}  // namespace

TEST(Package2Format, TheHandMadeBaseIsValid) {
  RecordingSink sink;
  OxPackage2Problem problem;
  // The hostile cases start from this package, so they prove something only as long as it is
  // accepted unchanged.
  ASSERT_EQ(OpenAndStream(BasePackage().Bytes(), &sink, &problem), OxPackage2Status::kOk) << problem.what;
  EXPECT_EQ(sink.verifiedCount, 2u);
}

TEST(Package2Format, HostileLayoutsAreDamagedPackages) {
  using Edit = std::function<void(HandPackage*)>;
  using Patch = std::function<void(std::string*)>;
  // An edit is made before Bytes() builds the package, so the index hash covers the edited fields
  // and the reader's check of that field has to find the fault. A patch changes finished bytes,
  // for the header, the footer and the index hash itself.
  struct Case {
    const char* label;
    Edit edit;
    Patch patch;  // on the final bytes, after the index hash
  };
  const std::string fiveThousand = Payload(5000, 9);
  const Case cases[] = {
      {"index hash mismatch", nullptr, [](std::string* b) { (*b)[b->size() - 60] ^= 1; }},
      {"index placed past the end", nullptr, [](std::string* b) { SetU64(b, b->size() - 56, 1ull << 40); }},
      {"index length past the bytes", nullptr, [](std::string* b) { SetU64(b, b->size() - 48, 1ull << 40); }},
      {"unknown version", nullptr, [](std::string* b) { (*b)[8] = 3; }},
      {"reserved header bytes", nullptr, [](std::string* b) { (*b)[13] = 1; }},
      {"window above the cap", [](HandPackage* p) { p->windowLog = 28; }, nullptr},
      {"window below 1 KiB", [](HandPackage* p) { p->windowLog = 9; }, nullptr},
      {"a frame wider than the declared window", [](HandPackage* p) { p->windowLog = 10; }, nullptr},
      {"declared size above the decoded bytes (frame ends early)",
       [](HandPackage* p) {
         // The block now claims 5,010 bytes, so big.bin is raised to 4,013 as well: 1,000 + 4,013
         // equals 5,010 + 3. With the totals still in agreement, only decoding can show that the
         // frame ends early.
         p->blocks[0].originalSize += 10;
         p->entries[1].size = p->entries[1].content.size() + 10;
       },
       nullptr},
      {"decodes past its declared size (a bomb)",
       [](HandPackage* p) {
         // The same balance downwards: 4,990 + 3 equals 1,000 + 3,993, so the package is refused
         // for the frame's extra output and not for its totals.
         p->blocks[0].originalSize -= 10;
         p->entries[1].size = p->entries[1].content.size() - 10;
       },
       nullptr},
      {"a frame cut off", [](HandPackage* p) { p->blocks[0].stored.resize(p->blocks[0].stored.size() / 2); },
       nullptr},
      {"bytes after the frame", [](HandPackage* p) { p->blocks[0].stored += "junk"; }, nullptr},
      {"a second frame in the block",
       [fiveThousand](HandPackage* p) { p->blocks[0].stored += ZstdFrame("more"); }, nullptr},
      {"a block past the index", [](HandPackage* p) { p->blocks[1].declaredStored = 1u << 20; }, nullptr},
      {"blocks ending before the index (a gap)", [](HandPackage* p) { p->blocks[1].declaredStored = 2; },
       nullptr},
      {"overlapping blocks: a stored block shorter than it says",
       [](HandPackage* p) { p->blocks[1].originalSize = 2; }, nullptr},
      {"block count larger than the bytes", [](HandPackage* p) { p->blockCount = 100000000; }, nullptr},
      {"entry count larger than the bytes", [](HandPackage* p) { p->entryCount = 100000000; }, nullptr},
      {"one entry more than stored", [](HandPackage* p) { p->entryCount = 4; }, nullptr},
      {"unknown method", [](HandPackage* p) { p->blocks[1].method = 2; }, nullptr},
      {"an empty block", [](HandPackage* p) { p->blocks.push_back(StoredBlock("")); }, nullptr},
      {"file hash mismatch", [](HandPackage* p) { p->entries[1].sha256 = Sha256("other"); }, nullptr},
      {"files longer than the payload",
       [](HandPackage* p) { p->entries[1].size = p->entries[1].content.size() + 1; }, nullptr},
      {"files shorter than the payload",
       [](HandPackage* p) { p->entries[1].size = p->entries[1].content.size() - 1; }, nullptr},
      {"index bytes after the last entry", [](HandPackage* p) { p->indexTail = "x"; }, nullptr},
      {"overlong UTF-8", [](HandPackage* p) { p->entries[0].names[1] = "\xC0\xAF"; }, nullptr},
      {"UTF-8 surrogate", [](HandPackage* p) { p->entries[0].names[1] = "\xED\xA0\x80"; }, nullptr},
      {"bare continuation byte", [](HandPackage* p) { p->entries[0].names[1] = "a\x80"; }, nullptr},
      {"UTF-8 cut off", [](HandPackage* p) { p->entries[0].names[1] = "\xE4\xB8"; }, nullptr},
      {"past U+10FFFF", [](HandPackage* p) { p->entries[0].names[1] = "\xF4\x90\x80\x80"; }, nullptr},
      {"an empty name", [](HandPackage* p) { p->entries[0].names[1] = ""; }, nullptr},
      {"a path of no names", [](HandPackage* p) { p->entries[2].names.clear(); }, nullptr},
      {"one path twice",
       [](HandPackage* p) {
         p->entries[2] = p->entries[0];
         // As a second file the copy would claim another 1,000 bytes, and the totals would be
         // wrong before the repeated path mattered.
         p->entries[2].directory = true;
       },
       nullptr},
      {"one path twice in another letter case",
       [](HandPackage* p) {
         // Windows treats both spellings as one path, so the directory would collide with the
         // script file.
         p->entries[2].names = {"packagefiles", "SETUPSCRIPT.XML"};
       },
       nullptr},
      {"a path below a file",
       [](HandPackage* p) {
         // big.bin is a file in entry 1, so this path would need it to be a directory too.
         p->entries[2].names = {"PackageFiles", "big.bin", "under"};
       },
       nullptr},
      {"an empty directory that holds a file", [](HandPackage* p) { p->entries[2].names = {"PackageFiles"}; },
       nullptr},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so that edits don't add up.
    HandPackage package = BasePackage();
    // A nullptr in the table makes an empty std::function, which tests as false; calling it would
    // throw.
    if (c.edit) c.edit(&package);
    std::string bytes = package.Bytes();
    if (c.patch) c.patch(&bytes);
    RecordingSink sink;
    OxPackage2Problem problem;
    EXPECT_EQ(OpenAndStream(bytes, &sink, &problem), OxPackage2Status::kDamaged) << c.label;
    // A refusal must also give a reason in text, not just the status.
    EXPECT_NE(std::string(problem.what), "") << c.label;
  }
}

TEST(Package2Format, AFileThatFailsItsHashEndsUnverified) {
  HandPackage package = BasePackage();
  package.entries[0].sha256 = Sha256("not these bytes");
  RecordingSink sink;
  OxPackage2Problem problem;
  ASSERT_EQ(OpenAndStream(package.Bytes(), &sink, &problem), OxPackage2Status::kDamaged);
  // The problem carries the entry's number, from which a caller can find the path to report.
  EXPECT_EQ(problem.entry, 0);
  ASSERT_EQ(sink.failed.size(), 1u);
  EXPECT_EQ(sink.failed[0], 0u);
  // The second file is sound, yet it isn't verified either: streaming ends at the first failure.
  EXPECT_EQ(sink.verifiedCount, 0u);
}

TEST(Package2Format, NamesWindowsCannotHoldAreMarkedUnsafe) {
  // CON and nul.txt are device names, with or without an extension; the colon would name an
  // alternate stream, Windows drops a trailing dot, and "?" is a wildcard.
  for (const char* name : {"CON", "a:b", "trail.", "q?", "nul.txt"}) {
    HandPackage package = BasePackage();
    package.entries[0].names[1] = name;
    Opened opened(package.Bytes());
    // Such names are valid in the format, so opening succeeds and only the flag reports them; code
    // that writes files has to look at it.
    ASSERT_EQ(opened.status, OxPackage2Status::kOk) << name;
    EXPECT_FALSE(opened.reader.Entries()[0].safeNames) << name;
    // The flag belongs to one entry and doesn't spread to its neighbours in the same directory.
    EXPECT_TRUE(opened.reader.Entries()[1].safeNames) << name;
  }
}

// Every byte changed in turn: never a read outside the package (address
// sanitizer), and whatever is still accepted streams the original files.
TEST(Package2Format, EverySingleByteChangeIsRefusedOrHarmless) {
  const std::string bytes = BasePackage().Bytes();
  RecordingSink original;
  ASSERT_EQ(OpenAndStream(bytes, &original), OxPackage2Status::kOk);
  std::string changed = bytes;
  for (size_t at = 0; at < changed.size(); ++at) {
    const char keep = changed[at];
    // Five values for each byte, among them the edges around the sign bit, keep the run short
    // enough to open and stream the package every time.
    for (uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      // The cast matters: where char is signed, a stored FF is -1 and would never equal the
      // unsigned 255.
      if (char(value) == keep) continue;
      changed[at] = char(value);
      RecordingSink sink;
      // A change may be accepted, but then the files must match the original ones exactly.
      if (OpenAndStream(changed, &sink) == OxPackage2Status::kOk)
        ASSERT_TRUE(sink.files == original.files) << "byte " << at;
    }
    changed[at] = keep;
  }
}
