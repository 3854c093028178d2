// Second-format containers for tests: through the packer's writer, or laid
// out by hand (blocks, entries, index, footer) where a test needs bytes the
// writer would never produce. The hand builder hashes its index, so a
// hostile field reaches the checks behind the index hash.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <zstd.h>

#include "package/ox_package2_format.h"
#include "package/ox_package2_writer.h"
#include "package/ox_sha256_openssl.h"
#include "tests/package/package_test_util.h"

namespace oxpkgtest {

// Builds container bytes for tests and feeds them back to the reader. Pack2 runs the writer into a
// memory sink, while HandPackage joins header, blocks, index and footer from fields that may
// contradict each other. OpenAndStream opens either kind of bytes and streams them into a
// RecordingSink, which keeps contents by entry index and notes failed verification. 64-bit fields
// are written low half first.
inline void Put64(std::string* bytes, uint64_t value) {
  PutU32(bytes, uint32_t(value));
  PutU32(bytes, uint32_t(value >> 32));
}

// Returns the 32 raw digest bytes, not hex, so the result can be appended to an index or footer as
// it is.
inline std::string Sha256(const std::string& bytes) {
  OxOpensslSha256 hasher;
  uint8_t digest[OX_SHA256_SIZE];
  OxSha256Of(hasher, bytes.data(), bytes.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), OX_SHA256_SIZE);
}

// An empty result means the writer refused; pass error to learn why.
inline std::string Pack2(const std::vector<OxPackItem>& root, OxPack2Settings settings = {},
                         std::string* error = nullptr) {
  InlineContent content;
  OxMemoryPackSink sink;
  OxOpensslSha256 hasher;
  std::string ignored;
  if (!OxWritePackage2(root, content, sink, hasher, settings, nullptr, nullptr, error ? error : &ignored))
    return std::string();
  return sink.bytes;
}

inline std::string ZstdFrame(const std::string& bytes, int level = 3, int windowLog = 0) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level);
  if (windowLog) ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, windowLog);
  // The bound is zstd's worst case for this input length, so one call has room for the whole
  // frame.
  std::string out(ZSTD_compressBound(bytes.size()), '\0');
  size_t size = ZSTD_compress2(context, &out[0], out.size(), bytes.data(), bytes.size());
  ZSTD_freeCCtx(context);
  // A zstd error is returned as a huge size_t, so it must be recognised before resizing; a failed
  // compression yields an empty string.
  out.resize(ZSTD_isError(size) ? 0 : size);
  return out;
}

// The index takes its sizes from here, so declaredStored and originalSize can disagree with the
// bytes in stored.
struct HandBlock {
  std::string stored;
  uint64_t originalSize = 0;
  uint8_t method = OX_PACKAGE2_STORED;
  uint64_t declaredStored = UINT64_MAX;  // UINT64_MAX: stored's size
};

inline HandBlock StoredBlock(const std::string& bytes) {
  return HandBlock{bytes, bytes.size(), OX_PACKAGE2_STORED, UINT64_MAX};
}

inline HandBlock ZstdBlock(const std::string& bytes) {
  return HandBlock{ZstdFrame(bytes), bytes.size(), OX_PACKAGE2_ZSTD, UINT64_MAX};
}

struct HandEntry {
  std::vector<std::string> names;  // UTF-8 bytes
  bool directory = false;
  std::string content;         // a file's bytes, hashed for its record
  uint64_t size = UINT64_MAX;  // the declared size; UINT64_MAX: content's
  // Appended unchanged, so an override of any length but 32 shifts whatever follows it in the
  // index.
  std::string sha256;          // empty: content's
};

inline HandEntry HandFile(std::vector<std::string> names, const std::string& content) {
  HandEntry entry;
  entry.names = std::move(names);
  entry.content = content;
  return entry;
}

// windowLog is just the number recorded in the index; it does not influence how the blocks were
// compressed.
struct HandPackage {
  uint32_t windowLog = 20;
  std::vector<HandBlock> blocks;
  std::vector<HandEntry> entries;
  // Overrides, for hostile layouts.
  int64_t blockCount = -1;
  // Negative means the real number of entries. An override changes the count field alone; the
  // entries written stay the same.
  int64_t entryCount = -1;
  std::string indexTail;  // bytes after the last entry

  // A 16-byte head, 24 bytes per block, then the entries. One block and one file named a.txt give
  // 16 + 24 + (4 + 2 + 5 + 8 + 32) = 91 bytes.
  std::string Index() const {
    std::string index;
    PutU32(&index, windowLog);
    PutU32(&index, uint32_t(blockCount >= 0 ? blockCount : int64_t(blocks.size())));
    PutU32(&index, uint32_t(entryCount >= 0 ? entryCount : int64_t(entries.size())));
    PutU32(&index, 0);
    for (const HandBlock& block : blocks) {
      Put64(&index, block.declaredStored != UINT64_MAX ? block.declaredStored : block.stored.size());
      Put64(&index, block.originalSize);
      index.push_back(char(block.method));
      // Pads the method byte to eight, keeping block records at 24 bytes.
      index.append(7, '\0');
    }
    for (const HandEntry& entry : entries) {
      index.push_back(char(entry.directory ? OX_PACKAGE2_EMPTY_DIRECTORY : OX_PACKAGE2_FILE));
      index.push_back('\0');
      // Counts and name lengths are two bytes, low byte first: 300 becomes 0x2C, 0x01.
      index.push_back(char(entry.names.size() & 0xFF));
      index.push_back(char(entry.names.size() >> 8));
      for (const std::string& name : entry.names) {
        index.push_back(char(name.size() & 0xFF));
        index.push_back(char(name.size() >> 8));
        index += name;
      }
      // A directory entry ends after its names, with neither size nor hash.
      if (!entry.directory) {
        Put64(&index, entry.size != UINT64_MAX ? entry.size : entry.content.size());
        index += entry.sha256.empty() ? Sha256(entry.content) : entry.sha256;
      }
    }
    return index + indexTail;
  }

  // The header takes 16 bytes, so a single 5-byte block puts the index at offset 21. The footer is
  // 56 bytes: offset, size, hash and the magic again.
  std::string Bytes() const {
    std::string bytes(reinterpret_cast<const char*>(OX_PACKAGE2_MAGIC), 8);
    PutU32(&bytes, OX_PACKAGE2_VERSION);
    PutU32(&bytes, 0);
    for (const HandBlock& block : blocks) bytes += block.stored;
    const std::string index = Index();
    // Must be taken before the index is appended.
    const uint64_t indexOffset = bytes.size();
    bytes += index;
    Put64(&bytes, indexOffset);
    Put64(&bytes, index.size());
    bytes += Sha256(index);
    bytes.append(reinterpret_cast<const char*>(OX_PACKAGE2_MAGIC), 8);
    return bytes;
  }
};

// Every file's bytes as the reader streams them, and which entries ended
// verified.
class RecordingSink : public OxPackage2Sink {
 public:
  bool Begin(size_t index, const OxPackage2Entry&) override {
    current = index;
    // Entries that are skipped leave empty strings, so files can be looked up by entry index.
    // Resizing also cuts, so earlier contents survive only while indexes ascend.
    files.resize(index + 1);
    files[index].clear();
    return true;
  }
  bool Write(const void* bytes, size_t length) override {
    files[current].append(static_cast<const char*>(bytes), length);
    return true;
  }
  bool End(size_t index, const OxPackage2Entry&, bool verified) override {
    if (verified)
      ++verifiedCount;
    else
      failed.push_back(index);
    // Returning true after a failed verification too lets a test see the outcome of later entries.
    return true;
  }
  size_t current = 0;
  std::vector<std::string> files;
  std::vector<size_t> failed;
  size_t verifiedCount = 0;
};

// Opens and streams the whole package: the status of whichever failed first.
inline OxPackage2Status OpenAndStream(const std::string& bytes, RecordingSink* sink = nullptr,
                                      OxPackage2Problem* problem = nullptr) {
  OxOpensslSha256 hasher;
  OxPackage2Reader reader;
  OxPackage2Problem ignored;
  if (!problem) problem = &ignored;
  OxPackage2Status status =
      reader.Open(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), hasher, problem);
  // A failed open returns before the sink is touched.
  if (status != OxPackage2Status::kOk) return status;
  RecordingSink own;
  return reader.StreamAll(sink ? *sink : own, hasher, problem);
}

}  // namespace oxpkgtest
