// Every byte of a container and of a stub changed in turn: the readers never
// read outside their input (this binary is built with the address sanitizer)
// and whatever a damaged container still lists lies inside it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "package/ox_package_format.h"
#include "package/ox_package_writer.h"
#include "tests/package/package_test_util.h"
#include "tools/oxpack/pe_resources.h"

using namespace oxpkgtest;

namespace {

std::string Fixture(const char* name) {
  std::ifstream in(std::string(OX_SOURCE_DIR) + "/tests/fixtures/package/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Latin1Decoder : public OxNameDecoder {
 public:
  bool Decode(const uint8_t* bytes, uint32_t length, std::u16string* text) const override {
    text->assign(bytes, bytes + length);
    return true;
  }
};

const uint8_t kValues[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};

class NullOutput : public OxPeOutput {
 public:
  bool Write(const void*, size_t length) override {
    written += length;
    return true;
  }
  bool Patch(uint64_t offset, const void*, size_t length) override { return offset + length <= written; }
  uint64_t written = 0;
};

class FiveBytes : public OxPeDataSource {
 public:
  bool Stream(OxPeOutput& out, std::string*) override { return out.Write("12345", 5); }
};

}  // namespace

TEST(PackageMutations, ListedEntriesAlwaysLieInsideTheContainer) {
  const std::string good = Pack({File("root.txt", "r"), Dir("A", {File("a.txt", "aaa"), Dir("Empty")}),
                                 Dir("B", {Dir("C", {File("c.bin", "cccc")}), File("b.txt", "bb")})});
  ASSERT_FALSE(good.empty());
  Latin1Decoder decoder;
  size_t stillListed = 0;
  for (size_t at = 0; at < good.size(); ++at) {
    for (uint8_t value : kValues) {
      // An exact-size heap copy, so a read past the end is caught.
      std::vector<uint8_t> bytes(good.begin(), good.end());
      bytes[at] = value;
      std::vector<CFileInfo> entries;
      if (!OxPackageLister(bytes.data(), uint32_t(bytes.size()), decoder).ListAll(&entries)) continue;
      ++stillListed;
      for (const CFileInfo& entry : entries) {
        EXPECT_TRUE(OxRecordInside(0, entry.offset, entry.size, 0, uint32_t(bytes.size())))
            << "byte " << at << " = " << int(value);
      }
    }
  }
  EXPECT_GT(stillListed, 0u) << "changes inside file bytes keep the container readable";
}

TEST(PackageMutations, TruncatedContainersNeverReadOutside) {
  const std::string good = Fixture("worked_example.pkg");
  Latin1Decoder decoder;
  for (size_t keep = 1; keep < good.size(); ++keep) {
    std::vector<uint8_t> tail(good.end() - keep, good.end());
    std::vector<CFileInfo> entries;
    EXPECT_FALSE(OxPackageLister(tail.data(), uint32_t(tail.size()), decoder).ListAll(&entries)) << keep;
  }
}

TEST(PackageMutations, DamagedStubsAreRefusedOrHandledInsideTheirBytes) {
  const std::string stub = Fixture("tiny_stub.exe");
  ASSERT_GT(stub.size(), 0x3800u);
  uint64_t offset = 0;
  uint32_t size = 0;
  std::string error;
  ASSERT_TRUE(OxPeFindResource(stub, 256, 170, &offset, &size, &error)) << error;
  EXPECT_EQ(stub.substr(offset, size), "hello");

  // The headers and the resource section.
  std::vector<size_t> positions;
  for (size_t at = 0; at < 0x400; ++at) positions.push_back(at);
  for (size_t at = 0x3600; at < 0x3800; ++at) positions.push_back(at);
  for (size_t at : positions) {
    for (uint8_t value : kValues) {
      std::string bytes = stub;
      bytes[at] = char(value);
      bytes.shrink_to_fit();
      if (OxPeFindResource(bytes, 256, 170, &offset, &size, &error)) {
        EXPECT_LE(offset + size, bytes.size()) << at;
      }
      NullOutput out;
      FiveBytes data;
      bool dropped = false;
      OxPeEmbedResource(bytes, 256, 170, 5, data, out, &dropped, &error);
    }
  }
}
