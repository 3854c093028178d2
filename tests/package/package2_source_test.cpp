// The second format as a source of entries, natively: every entry's bytes in
// any order (onwards, behind, across blocks), the entries File steps may
// write straight from the package; a file whose bytes fail their SHA-256
// is refused; and once the verifying pass checked every entry, the bytes are
// decoded without a second hash.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "package/ox_install_plan.h"
#include "package/ox_package2_source.h"
#include "tests/package/package2_test_util.h"

using namespace oxpkgtest;

namespace {

class Collect : public IOxByteSink {
 public:
  bool Write(const uint8_t* bytes, uint32_t length) override {
    text.append(reinterpret_cast<const char*>(bytes), length);
    return true;
  }
  std::string text;
};

std::string Noise(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = char(random());
  return bytes;
}

struct Opened {
  std::string bytes;
  OxOpensslSha256 hasher;
  OxPackage2Reader reader;
  std::unique_ptr<OxPackage2Source> source;
  bool Open() {
    OxPackage2Problem problem;
    if (reader.Open(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), hasher, &problem) !=
        OxPackage2Status::kOk)
      return false;
    source.reset(new OxPackage2Source(reader, hasher, nullptr));
    return true;
  }
  const CFileInfo& Entry(const char16_t* path) { return *source->Find(path); }
  std::string Read(const char16_t* path) {
    Collect sink;
    return source->Stream(Entry(path), &sink) ? sink.text : "<refused>";
  }
};

// Text that compresses (several zstd blocks) and noise that does not.
std::vector<OxPackItem> Tree() {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + " of a text that compresses well\n";
  return {Dir("PackageFiles", {File("a.txt", text), File("b.bin", Noise(90000, 1)),
                               Dir("sub", {File("c.txt", text.substr(1000)), File("d.txt", "short")}),
                               File("e.bin", Noise(150000, 2))})};
}

OxPack2Settings SmallBlocks() {
  OxPack2Settings settings;
  settings.level = 3;
  settings.blockSize = 64 * 1024;
  settings.threads = 1;
  return settings;
}

TEST(Package2Source, EveryEntryInAnyOrder) {
  Opened package;
  package.bytes = Pack2(Tree(), SmallBlocks());
  ASSERT_FALSE(package.bytes.empty());
  ASSERT_TRUE(package.Open());
  ASSERT_GT(package.reader.Blocks().size(), 3u);
  const std::vector<OxPackItem> tree = Tree();
  const std::string a = tree[0].children[0].source, b = tree[0].children[1].source;
  const std::string c = tree[0].children[2].children[0].source, e = tree[0].children[3].source;
  // Behind, onwards within a block, across blocks, and the same one twice.
  const char16_t* order[] = {u"\\PackageFiles\\e.bin",      u"\\PackageFiles\\a.txt",
                             u"\\PackageFiles\\sub\\d.txt", u"\\PackageFiles\\b.bin",
                             u"\\PackageFiles\\sub\\c.txt", u"\\PackageFiles\\sub\\c.txt"};
  const std::string expected[] = {e, a, "short", b, c, c};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(package.Read(order[i]), expected[i]) << i;
  EXPECT_TRUE(package.source->ChecksAtEnd());
  EXPECT_TRUE(package.source->ReadsInStreamOrder());
}

TEST(Package2Source, AFileThatFailsItsHashIsRefused) {
  Opened package;
  package.bytes = Pack2(Tree(), SmallBlocks());
  ASSERT_TRUE(package.Open());
  // A byte of noise, stored as it is: it decodes, but its file's SHA-256
  // no longer matches.
  const std::string noise = Tree()[0].children[3].source;
  size_t at = package.bytes.find(noise.substr(100000, 64));
  ASSERT_NE(at, std::string::npos);
  package.bytes[at] ^= 0x55;
  Collect sink;
  EXPECT_FALSE(package.source->Stream(package.Entry(u"\\PackageFiles\\e.bin"), &sink));
  EXPECT_EQ(package.source->LastProblem().status, OxPackage2Status::kDamaged);
  // The others are sound, also after the refusal.
  EXPECT_EQ(package.Read(u"\\PackageFiles\\sub\\d.txt"), "short");
}

// The library's hashing, counting the bytes it was given.
class CountingSha256 : public OxSha256 {
 public:
  bool Start() override { return inner.Start(); }
  bool Add(const void* bytes, size_t length) override {
    added += length;
    return inner.Add(bytes, length);
  }
  bool Finish(uint8_t digest[OX_SHA256_SIZE]) override { return inner.Finish(digest); }
  OxOpensslSha256 inner;
  size_t added = 0;
};

TEST(Package2Source, AfterTheVerifyingPassBytesAreOnlyDecoded) {
  const std::string bytes = Pack2(Tree(), SmallBlocks());
  CountingSha256 hasher;
  OxPackage2Reader reader;
  OxPackage2Problem problem;
  ASSERT_EQ(reader.Open(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), hasher, &problem),
            OxPackage2Status::kOk);
  OxPackage2Source source(reader, hasher, nullptr);
  const std::string a = Tree()[0].children[0].source;
  Collect before;
  ASSERT_TRUE(source.Stream(*source.Find(u"\\PackageFiles\\a.txt"), &before));
  EXPECT_EQ(before.text, a);
  EXPECT_GE(hasher.added, a.size());
  ASSERT_TRUE(source.ChecksAtEnd());

  source.MarkVerified();
  EXPECT_FALSE(source.ChecksAtEnd());  // a writer may now write in place
  const size_t hashed = hasher.added;
  const std::string e = Tree()[0].children[3].source;
  // Onwards, and behind (a block started again): the same bytes, no hash.
  const struct {
    const char16_t* path;
    const std::string& bytes;
  } reads[] = {{u"\\PackageFiles\\e.bin", e}, {u"\\PackageFiles\\a.txt", a}};
  for (const auto& read : reads) {
    Collect sink;
    ASSERT_TRUE(source.Stream(*source.Find(read.path), &sink));
    EXPECT_EQ(sink.text, read.bytes);
  }
  EXPECT_EQ(hasher.added, hashed);
}

std::u16string FoldAscii(const std::u16string& text) {
  std::u16string folded(text);
  for (char16_t& c : folded)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return folded;
}

TEST(Package2Source, StepsBehindACostlyPositionCopyFromDisk) {
  // One large compressed block: a file deep in it is costly to reach again.
  std::string text;
  for (int i = 0; i < 120000; ++i) text += "row " + std::to_string(i) + "\n";
  Opened package;
  OxPack2Settings settings = SmallBlocks();
  settings.blockSize = uint64_t(64) << 20;
  package.bytes = Pack2(
      {Dir("P", {File("first.txt", text), File("second.txt", text), File("third.txt", text)})}, settings);
  ASSERT_TRUE(package.Open());
  ASSERT_TRUE(package.source->CostlyToRestart(package.Entry(u"\\P\\second.txt")));
  EXPECT_FALSE(package.source->CostlyToRestart(package.Entry(u"\\P\\first.txt")));
  const std::u16string work = u"C:\\W\\";
  struct Row {
    const char* name;
    std::vector<const char16_t*> sources;
    size_t direct;
  };
  const Row rows[] = {
      {"in the payload's order: both from the package", {u"P\\first.txt", u"P\\second.txt"}, 2},
      {"the later one first: the earlier one is cheap to reach again",
       {u"P\\second.txt", u"P\\first.txt"},
       2},
  };
  for (const Row& row : rows) {
    OxInstallPlan plan(work, package.source->Entries(), FoldAscii);
    for (const char16_t* source : row.sources)
      plan.AddFileStep(work + source, u"D:\\x\\" + std::u16string(source).substr(2), false);
    plan.Finish(package.source.get());
    EXPECT_EQ(plan.DirectCount(), row.direct) << row.name;
  }
  // Going back to a file deep in the block: that one comes from disk.
  OxInstallPlan plan(work, package.source->Entries(), FoldAscii);
  plan.AddFileStep(work + u"P\\third.txt", u"D:\\x\\t", false);
  plan.AddFileStep(work + u"P\\second.txt", u"D:\\x\\s", false);
  plan.Finish(package.source.get());
  EXPECT_EQ(plan.DirectCount(), 1u);
  EXPECT_GE(plan.DirectFile(work + u"P\\third.txt"), 0);
  EXPECT_EQ(plan.DirectFile(work + u"P\\second.txt"), -1);
}

}  // namespace
