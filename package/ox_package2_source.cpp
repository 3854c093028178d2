/*
 * Serves the entries of an opened second-format package one at a time, on top of the reader's
 * tables and a block stream. The constructor mirrors the reader's entries, keeping each one's
 * index in its offset field, and the other methods use that index to get back to the reader's full
 * record. Stream reuses the block stream left by the previous call when it can, and position_
 * tells how far into the payload that stream has read. Failures that Stream detects go through
 * Fail, which records the problem and drops the stream.
 */
#include "package/ox_package2_source.h"

#include <string.h>

namespace {

// The block that holds a stream position (the last one starting at or
// before it).
size_t BlockOf(const std::vector<OxPackage2Block>& blocks, uint64_t position) {
  // Halves the range while keeping the answer in [low, high). With blocks starting at 0, 100 and
  // 200, position 150 moves low to 1, then high to 2, and gives 1. An empty list also gives 0, so
  // callers test for that first.
  size_t low = 0, high = blocks.size();
  while (high - low > 1) {
    size_t middle = low + (high - low) / 2;
    if (blocks[middle].streamStart <= position)
      low = middle;
    else
      high = middle;
  }
  return low;
}

}  // namespace

OxPackage2Source::OxPackage2Source(const OxPackage2Reader& reader, OxSha256& hasher,
                                   OxSamePathFunction samePath)
    : reader_(reader), hasher_(hasher), samePath_(samePath), decoder_(reader.WindowLog()) {
  const std::vector<OxPackage2Entry>& stored = reader_.Entries();
  entries_.reserve(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    CFileInfo entry;
    entry.name = stored[i].name;
    entry.path = stored[i].path;
    // Saturates: a 5 GiB file shows 0xFFFFFFFF here, while Stream counts with the reader's 64-bit
    // size.
    entry.size = stored[i].size > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(stored[i].size);
    entry.offset = uint32_t(i);
    entry.flags = stored[i].directory ? OX_PACKAGE_DIRECTORY_FLAG : 0;
    entry.safeNames = stored[i].safeNames;
    entries_.push_back(std::move(entry));
  }
}

OxPackage2Source::~OxPackage2Source() = default;

const CFileInfo* OxPackage2Source::Find(const std::u16string& packagePath) const {
  // The first match wins. The pointer leads into entries_, which is filled only in the
  // constructor, so it holds as long as the source does.
  for (const CFileInfo& entry : entries_) {
    bool same = samePath_ ? samePath_(entry.path, packagePath) : entry.path == packagePath;
    if (same) return &entry;
  }
  return nullptr;
}

uint64_t OxPackage2Source::StreamPosition(const CFileInfo& entry) const {
  return entry.offset < reader_.Entries().size() ? reader_.Entries()[entry.offset].streamOffset : 0;
}

bool OxPackage2Source::CostlyToRestart(const CFileInfo& entry) const {
  if (entry.offset >= reader_.Entries().size() || reader_.Blocks().empty()) return false;
  const uint64_t position = reader_.Entries()[entry.offset].streamOffset;
  const OxPackage2Block& block = reader_.Blocks()[BlockOf(reader_.Blocks(), position)];
  // Exactly 1 MiB into a compressed block is not yet costly; one byte more is.
  return block.method != OX_PACKAGE2_STORED && position - block.streamStart > kRestartLimit;
}

bool OxPackage2Source::Fail(OxPackage2Status status, const char* what, size_t index) const {
  problem_.status = status;
  problem_.what = what;
  problem_.entry = int64_t(index);
  // Must be read before the reset below, which discards the stream that knows its block.
  problem_.block = stream_ ? stream_->BlockIndex() : -1;
  // A stream that failed says nothing sound about its position.
  stream_.reset();
  return false;
}

bool OxPackage2Source::Stream(const CFileInfo& entry, IOxByteSink* sink) const {
  problem_ = OxPackage2Problem();
  const std::vector<OxPackage2Entry>& stored = reader_.Entries();
  if (!sink || entry.offset >= stored.size() || stored[entry.offset].directory)
    return Fail(OxPackage2Status::kDamaged, "not a file of the package", entry.offset);
  const size_t index = entry.offset;
  const OxPackage2Entry& file = stored[index];
  const std::vector<OxPackage2Block>& blocks = reader_.Blocks();
  OxPackage2Status status = OxPackage2Status::kOk;
  // Onwards in the current block: read on. Behind it, or in a later block:
  // start that block (decoding the blocks in between would be wasted).
  bool restart = !stream_ || file.streamOffset < position_;
  if (!restart && !blocks.empty()) {
    const size_t current = BlockOf(blocks, position_);
    // Blocks are compared by position: if the last read ended exactly where block 2 starts,
    // position_ already belongs to block 2 and a file there reads on.
    restart = BlockOf(blocks, file.streamOffset) != current;
  }
  if (restart) {
    stream_.reset(new OxPackage2BlockStream(decoder_, reader_.Bytes(), blocks));
    if (!stream_->Seek(file.streamOffset, &status)) return Fail(status, stream_->Problem(), index);
    position_ = file.streamOffset;
  }
  // Decoded bytes ahead of the file are dropped unhashed, since the digest covers this file alone.
  while (position_ < file.streamOffset) {
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    if (!stream_->Read(file.streamOffset - position_, &bytes, &length, &status))
      return Fail(status, stream_->Problem(), index);
    position_ += length;
  }
  if (!verified_ && !hasher_.Start())
    return Fail(OxPackage2Status::kNoMemory, "the system's hashing is not available", index);
  // An empty file skips this loop, yet its digest is still finished and compared below.
  for (uint64_t left = file.size; left > 0;) {
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    if (!stream_->Read(left, &bytes, &length, &status)) return Fail(status, stream_->Problem(), index);
    if (!verified_ && !hasher_.Add(bytes, length))
      return Fail(OxPackage2Status::kNoMemory, "the system's hashing failed", index);
    // Pieces are capped so that each length fits the sink's 32-bit parameter.
    for (size_t done = 0; done < length;) {
      const size_t piece = length - done < OxStoredPackageSource::kPieceLimit
                               ? length - done
                               : OxStoredPackageSource::kPieceLimit;
      if (!sink->Write(bytes + done, uint32_t(piece)))
        return Fail(OxPackage2Status::kSinkFailed, "its bytes could not be written", index);
      done += piece;
    }
    position_ += length;
    left -= length;
  }
  if (verified_) return true;
  uint8_t digest[OX_SHA256_SIZE];
  if (!hasher_.Finish(digest)) return Fail(OxPackage2Status::kNoMemory, "the system's hashing failed", index);
  // By now the sink has received the whole file, so a false answer here means that what it wrote
  // must not be kept.
  if (memcmp(digest, file.sha256, OX_SHA256_SIZE) != 0)
    return Fail(OxPackage2Status::kDamaged, "its bytes do not have the SHA-256 the package gives", index);
  return true;
}
