// The second format under Wine: the system's SHA-256 (BCrypt and the
// CryptoAPI path), and the engine's extraction, which moves a file into place
// only once its hash matched.
#include <gtest/gtest.h>

#include <windows.h>

#include "core/result_codes.h"
#include "package/ox_package2_extract.h"
#include "package/ox_package2_writer.h"
#include "package/ox_sha256_system.h"
#include "tests/common/ox_test_env.h"
#include "tests/package/package_test_util.h"

using namespace oxpkgtest;

namespace {

// Each byte gives two lowercase characters, high half first, so the result compares directly with
// the digest literals below: 0xBA becomes digits[11] and digits[10], "ba". The caller's array must
// hold OX_SHA256_SIZE bytes.
std::string Hex(const uint8_t* bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < OX_SHA256_SIZE; ++i) {
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 15]);
  }
  return text;
}

// Packs entirely in memory. A failed write is a non-fatal EXPECT, so the test is marked failed but
// still receives whatever reached the sink. With 64 KiB blocks, a file of 100,000 bytes already
// needs more than one.
std::string Pack2(const std::vector<OxPackItem>& root) {
  InlineContent content;
  OxMemoryPackSink sink;
  OxSystemSha256 hasher;
  OxPack2Settings settings;
  settings.level = 3;
  settings.blockSize = 64 << 10;
  settings.windowLog = 17;
  std::string error;
  EXPECT_TRUE(OxWritePackage2(root, content, sink, hasher, settings, nullptr, nullptr, &error)) << error;
  return sink.bytes;
}

// The bytes depend only on size and seed, so a test can call this again to get the expected
// content instead of keeping a copy. The seed must not be zero: the xor and shift steps would keep
// it at zero and every byte would be zero.
std::string Noise(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    bytes[i] = char(seed >> 9);
  }
  return bytes;
}

// Every file below a directory, with its path relative to it.
void FilesBelow(const std::wstring& directory, const std::wstring& prefix, std::vector<std::wstring>* found) {
  // The directory must end in a backslash, because the pattern and the names are appended to it
  // directly. The recursion adds one to both the directory and the prefix.
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((directory + L"*").c_str(), &data);
  // A directory that is missing or can't be searched adds nothing, so callers can't tell it from
  // an empty one.
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = data.cFileName;
    // Without this the recursion would enter the same directory again through "." and climb out of
    // it through "..".
    if (name == L"." || name == L"..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      FilesBelow(directory + name + L"\\", prefix + name + L"\\", found);
    else
      found->push_back(prefix + name);
  } while (FindNextFileW(search, &data));
  FindClose(search);
}

}  // namespace

TEST(Package2System, Sha256AnswersTheKnownDigestsOnBothProviders) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (OxSystemSha256::Provider provider :
       {OxSystemSha256::Provider::kBest, OxSystemSha256::Provider::kCryptoApi}) {
    // One object hashes all three inputs, so this also checks that Start() clears what the
    // previous digest left.
    OxSystemSha256 hasher(provider);
    ASSERT_STRNE(hasher.ProviderName(), "none");
    for (const Case& c : cases) {
      uint8_t digest[OX_SHA256_SIZE];
      // In pieces, as files are hashed while they are written.
      ASSERT_TRUE(hasher.Start());
      // 4099 is 64 * 64 + 3, so the pieces don't line up with SHA-256's 64-byte blocks and the
      // provider has to carry a remainder between calls. The million bytes take 244 pieces, the
      // last of 3,943; the empty input takes none and goes from Start() straight to Finish().
      for (size_t at = 0; at < c.input.size(); at += 4099)
        ASSERT_TRUE(hasher.Add(c.input.data() + at, std::min<size_t>(4099, c.input.size() - at)));
      ASSERT_TRUE(hasher.Finish(digest));
      EXPECT_EQ(Hex(digest), c.digest) << hasher.ProviderName() << " " << c.input.size();
    }
  }
  // The loop would also pass if both choices ended up on one provider, so the names are checked
  // separately.
  EXPECT_STREQ(OxSystemSha256().ProviderName(), "BCrypt");
  EXPECT_STREQ(OxSystemSha256(OxSystemSha256::Provider::kCryptoApi).ProviderName(), "CryptoAPI");
}

TEST(Package2Extract, WritesTheTreeWithUnicodeNames) {
  const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87.txt", emoji = "\xF0\x9F\x98\x80.bin";
  const std::string bytes = Pack2(
      {Dir("PackageFiles", {File("SetupScript.xml", "<s/>"), File(chinese, "zh"),
                            File(emoji, Noise(200000, 5)), Dir("empty"), Dir("sub", {File("zero.bin", "")})}),
       File("root.txt", "root")});
  oxtest::ScratchDir dir(L"pkg2x");
  OxPackage2Failure failure;
  ASSERT_EQ(OxExtractPackage2(Bytes(bytes), bytes.size(), dir.Path(), &failure), OX_OK) << failure.what;
  std::string read;
  ASSERT_TRUE(oxtest::ReadFileBytes(dir.Path() + L"PackageFiles\\\x4E2D\x6587.txt", &read));
  EXPECT_EQ(read, "zh");
  ASSERT_TRUE(oxtest::ReadFileBytes(dir.Path() + L"PackageFiles\\\xD83D\xDE00.bin", &read));
  // The file is longer than three blocks of 65,536 bytes, so its content has to be joined across
  // block boundaries.
  EXPECT_TRUE(read == Noise(200000, 5));
  ASSERT_TRUE(oxtest::ReadFileBytes(dir.Path() + L"root.txt", &read));
  EXPECT_EQ(read, "root");
  EXPECT_TRUE(oxtest::FileExists(dir.Path() + L"PackageFiles\\sub\\zero.bin"));
  // FilesBelow reports no directories, so the empty one is looked up by itself.
  // INVALID_FILE_ATTRIBUTES has every bit set, so testing the directory bit alone would accept a
  // missing path.
  DWORD attributes = GetFileAttributesW((dir.Path() + L"PackageFiles\\empty").c_str());
  EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
  std::vector<std::wstring> files;
  FilesBelow(dir.Path(), L"", &files);
  EXPECT_EQ(files.size(), 5u) << "no temporary file is left";
}

TEST(Package2Extract, AFileThatFailsItsHashIsNeverLeftBehind) {
  // The second file's bytes are random, so its block is stored and the
  // changed byte reaches the hash unchanged by any decoder.
  const std::string bytes = Pack2({Dir(
      "PackageFiles", {File("a.txt", "first"), File("b.bin", Noise(100000, 9)), File("c.txt", "third")})});
  std::string damaged = bytes;
  // Skips the 16 header bytes and the 5 of "first", then goes 50,000 bytes into b.bin. Payload
  // offset 50,005 is still below 65,536, so the change falls in the first block. Another header
  // size or content for a.txt moves this position.
  damaged[16 + 5 + 50000] ^= 0x20;
  oxtest::ScratchDir dir(L"pkg2h");
  OxPackage2Failure failure;
  EXPECT_EQ(OxExtractPackage2(Bytes(damaged), damaged.size(), dir.Path(), &failure), OX_E_INVALID_DATA);
  EXPECT_EQ(failure.status, OxPackage2Status::kDamaged);
  EXPECT_EQ(failure.entryPath, L"\\PackageFiles\\b.bin");
  const std::wstring message = OxDescribePackage2Failure(failure);
  EXPECT_NE(message.find(L"\\PackageFiles\\b.bin"), std::wstring::npos);
  EXPECT_NE(message.find(L"download it again"), std::wstring::npos);
  std::vector<std::wstring> files;
  FilesBelow(dir.Path(), L"", &files);
  // a.txt was complete before the damage was met and stays; the absence of c.txt shows that
  // extraction stops at the first bad file.
  ASSERT_EQ(files.size(), 1u) << "only the file before it, no part of b.bin";
  EXPECT_EQ(files[0], L"PackageFiles\\a.txt");
}

TEST(Package2Extract, DamageFoundBeforeWritingLeavesNothing) {
  const std::string bytes = Pack2({Dir("PackageFiles", {File("a.txt", "first")})});
  struct Case {
    const char* label;
    size_t at;  // from the end
  };
  // The index (its hash fails), the footer's index hash, the end magic.
  const Case cases[] = {{"index", 56 + 20}, {"index hash", 30}, {"magic", 1}};
  for (const Case& c : cases) {
    std::string damaged = bytes;
    // The footer is the last 56 bytes: index position and length (8 each), index hash (32) and
    // magic (8). So 76 from the end is inside the index, 30 is inside the hash and 1 is the last
    // byte of the magic.
    damaged[damaged.size() - c.at] ^= 1;
    oxtest::ScratchDir dir(L"pkg2i");
    OxPackage2Failure failure;
    EXPECT_NE(OxExtractPackage2(Bytes(damaged), damaged.size(), dir.Path(), &failure), OX_OK) << c.label;
    std::vector<std::wstring> files;
    FilesBelow(dir.Path(), L"", &files);
    // Only files are looked for; a directory left behind would not fail this.
    EXPECT_TRUE(files.empty()) << c.label;
  }
}

TEST(Package2Extract, AnUnsafeNameStopsTheWholePackage) {
  // CON is a reserved device name on Windows. It comes after a.txt, so finding no file at all
  // shows that names are checked before the first one is written, unlike hashes, which are checked
  // file by file.
  const std::string bytes = Pack2({Dir("PackageFiles", {File("a.txt", "first"), File("CON", "x")})});
  oxtest::ScratchDir dir(L"pkg2u");
  OxPackage2Failure failure;
  EXPECT_EQ(OxExtractPackage2(Bytes(bytes), bytes.size(), dir.Path(), &failure), OX_E_INVALID_DATA);
  EXPECT_EQ(failure.entryPath, L"\\PackageFiles\\CON");
  std::vector<std::wstring> files;
  FilesBelow(dir.Path(), L"", &files);
  EXPECT_TRUE(files.empty());
}
