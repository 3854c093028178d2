// The second package container: files in one payload stream cut into solid
// blocks (each stored, or one zstd frame), an index with every name in UTF-8
// and every file's SHA-256, and a footer that locates the index and carries
// the index's own SHA-256. Read forwards, in place, from a pointer and a
// length: opening copies nothing of the payload, and an entry's bytes are
// decoded, hashed and handed to a sink piece by piece, so one entry can go
// straight from the mapped resource to its destination file.
//
// Byte-level: never includes windows.h. docs/packaging.md describes every
// byte; the constants here are the ones named there.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "package/ox_sha256.h"

// Opens the container and closes it again (the last 4 bytes are never
// 15 00 00 00, which closes every readable first-format container).
constexpr uint8_t OX_PACKAGE2_MAGIC[8] = {0x89, 'O', 'X', 'P', 'K', 0x0D, 0x0A, 0x1A};
constexpr uint32_t OX_PACKAGE2_VERSION = 2;
constexpr uint64_t OX_PACKAGE2_HEADER_SIZE = 16;   // magic, version, reserved
constexpr uint64_t OX_PACKAGE2_FOOTER_SIZE = 56;   // index offset, length, SHA-256, magic
constexpr uint64_t OX_PACKAGE2_INDEX_HEAD = 16;    // windowLog, blockCount, entryCount, reserved
constexpr uint64_t OX_PACKAGE2_BLOCK_RECORD = 24;  // storedSize, originalSize, method, reserved
constexpr uint8_t OX_PACKAGE2_STORED = 0;
constexpr uint8_t OX_PACKAGE2_ZSTD = 1;
constexpr uint8_t OX_PACKAGE2_FILE = 0;
constexpr uint8_t OX_PACKAGE2_EMPTY_DIRECTORY = 1;
// The decoder's window: the engine refuses a larger declared one before it
// allocates anything (1 << 27 = 128 MiB).
constexpr uint32_t OX_PACKAGE2_WINDOW_LOG_MIN = 10;
constexpr uint32_t OX_PACKAGE2_WINDOW_LOG_CAP = 27;
// A name is at most this many UTF-16 units (a Windows path component).
constexpr size_t OX_PACKAGE2_NAME_UNITS = 255;
constexpr uint32_t OX_PACKAGE2_MAX_DEPTH = 128;

// True when the bytes carry the second format's magic at both ends. A
// first-format container never does: it ends with its signature's length.
bool OxIsPackage2(const uint8_t* bytes, uint64_t length);

enum class OxPackage2Status {
  kOk,
  kDamaged,     // the bytes are not a well-formed package, or a hash failed
  kTooLarge,    // well-formed, but more than this process can address
  kNoMemory,    // the decoder's window could not be allocated
  kSinkFailed,  // the sink refused the bytes (disk full, no access)
};

// What went wrong, for a message: entry is the entry at fault (-1 when none).
struct OxPackage2Problem {
  OxPackage2Status status = OxPackage2Status::kOk;
  const char* what = "";
  int64_t entry = -1;
  int64_t block = -1;  // the block at fault (-1 when none)
};

// "block 3: ..." or the text alone: the message of a problem without the
// entry, which the caller names by its path.
std::string OxDescribePackage2Problem(const OxPackage2Problem& problem);

struct OxPackage2Block {
  uint64_t offset = 0;  // of its stored bytes, from the container's first byte
  uint64_t storedSize = 0;
  uint64_t originalSize = 0;
  uint64_t streamStart = 0;  // of its first decoded byte in the payload stream
  uint8_t method = OX_PACKAGE2_STORED;
};

// One element: a file, or an empty directory. Paths have the engine's form
// (file at the root: name; below: \Dir\name; empty directory: \Dir\Empty\).
struct OxPackage2Entry {
  std::u16string name;
  std::u16string path;
  bool directory = false;
  uint64_t size = 0;
  uint64_t streamOffset = 0;  // of its first byte in the payload stream
  uint8_t sha256[OX_SHA256_SIZE] = {};
  // False when a name on the path may not be a Windows file name:
  // extraction refuses the whole package before writing anything.
  bool safeNames = true;
};

class OxPackage2Decoder;

// Receives the bytes of entries as they are decoded.
class OxPackage2Sink {
 public:
  virtual ~OxPackage2Sink() = default;
  // A file begins (size bytes follow through Write), or an empty directory
  // is met (no Write, no End).
  virtual bool Begin(size_t index, const OxPackage2Entry& entry) = 0;
  virtual bool Write(const void* bytes, size_t length) = 0;
  // verified: the bytes written since Begin have the stored SHA-256. When
  // it is false the sink must not leave the file anywhere; the stream ends
  // there with kDamaged.
  virtual bool End(size_t index, const OxPackage2Entry& entry, bool verified) = 0;
};

class OxPackage2Reader {
 public:
  OxPackage2Reader();
  ~OxPackage2Reader();
  OxPackage2Reader(const OxPackage2Reader&) = delete;
  OxPackage2Reader& operator=(const OxPackage2Reader&) = delete;

  // Checks the magic at both ends, the footer, the index's SHA-256 (before
  // it reads a field of the index), the declared window, every block and
  // every entry. The bytes are not copied and must stay until the reader
  // is gone.
  OxPackage2Status Open(const uint8_t* bytes, uint64_t length, OxSha256& hasher, OxPackage2Problem* problem);

  const uint8_t* Bytes() const { return bytes_; }
  uint64_t Length() const { return length_; }
  const std::vector<OxPackage2Entry>& Entries() const { return entries_; }
  const std::vector<OxPackage2Block>& Blocks() const { return blocks_; }
  uint32_t WindowLog() const { return windowLog_; }
  uint64_t PayloadSize() const { return payloadSize_; }
  uint64_t IndexSize() const { return indexLength_; }

  // Every entry in order, in one pass over the blocks.
  OxPackage2Status StreamAll(OxPackage2Sink& sink, OxSha256& hasher, OxPackage2Problem* problem);
  // One entry: its blocks are decoded from the first that holds any of its
  // bytes, the bytes before it are dropped.
  OxPackage2Status StreamEntry(size_t index, OxPackage2Sink& sink, OxSha256& hasher,
                               OxPackage2Problem* problem);

 private:
  OxPackage2Status ReadIndex(const uint8_t* index, uint64_t length, OxPackage2Problem* problem);
  OxPackage2Status StreamRange(size_t first, size_t last, OxPackage2Sink& sink, OxSha256& hasher,
                               OxPackage2Problem* problem);

  const uint8_t* bytes_ = nullptr;
  uint64_t length_ = 0;
  uint64_t indexLength_ = 0;
  uint32_t windowLog_ = 0;
  uint64_t payloadSize_ = 0;
  std::vector<OxPackage2Block> blocks_;
  std::vector<OxPackage2Entry> entries_;
  std::unique_ptr<OxPackage2Decoder> decoder_;
};

// Strict UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF) to
// UTF-16; false for anything else.
bool OxPackage2DecodeUtf8(const uint8_t* bytes, size_t length, std::u16string* text);

// Decimal digits of a number (messages; no formatted output in the stub).
std::string OxPackage2Number(uint64_t value);

// Little-endian fields, as the format stores them.
inline uint16_t OxGet16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t OxGet32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t OxGet64(const uint8_t* p) { return uint64_t(OxGet32(p)) | (uint64_t(OxGet32(p + 4)) << 32); }
