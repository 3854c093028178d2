/*
 * Writes a whole package in one forward pass: header, payload blocks, index, footer. The item tree
 * is first flattened into a list, which fixes the order of both the payload and the index and
 * gives the payload's total size. Each file's content is then copied into a BlockWriter, which
 * hashes it, cuts the stream into blocks, has them compressed and passes them to the output sink.
 * Block records and file digests gather in memory until the payload is out, because the index
 * follows it. One hasher serves each file in turn and finally the index, so every Start needs its
 * Finish before the next use.
 */
#include "package/ox_package2_writer.h"

#include <string.h>

#include <thread>

#include <zstd.h>

#include "package/ox_package2_format.h"

namespace {

// A worker's share of a block: eight workers share a 256 MiB block. Each
// job also reads the window before it (the overlap), so a block compresses
// almost as one stream would, at twice the work of a job alone.
constexpr size_t kJobSize = size_t(32) << 20;
// The top of zstd's scale: a job reloads a full window of the data before it.
constexpr int kOverlapLog = 9;
constexpr uint64_t kMinBlock = uint64_t(64) << 10;
constexpr uint64_t kMaxBlock = uint64_t(1) << 30;
// Each worker holds a compression context of its own: a 32-bit packer
// keeps to fewer of them.
constexpr unsigned kDefaultThreadCap = sizeof(void*) > 4 ? 8 : 4;

// Low byte first, as OxGet16 reads it: 0x1234 becomes 34 12.
void Put16(std::string* out, uint16_t value) {
  out->push_back(char(value & 0xFF));
  out->push_back(char(value >> 8));
}

void Put32(std::string* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(char((value >> (8 * i)) & 0xFF));
}

void Put64(std::string* out, uint64_t value) {
  Put32(out, uint32_t(value));
  Put32(out, uint32_t(value >> 32));
}

// One future index entry. names holds the components from the root down; item points into the
// caller's tree, which must stay unchanged until the package is written. sha256 is filled once the
// file's content has been copied, and an empty directory's is never written out.
struct FlatEntry {
  std::vector<std::string> names;
  const OxPackItem* item = nullptr;
  bool emptyDirectory = false;
  uint8_t sha256[OX_SHA256_SIZE] = {};
};

bool Flatten(const std::vector<OxPackItem>& children, std::vector<std::string>* path,
             std::vector<FlatEntry>* entries, std::string* error) {
  for (const OxPackItem& child : children) {
    std::u16string text;
    // The byte length is tested before decoding, and the unit limit after it is the tighter one:
    // 255 UTF-16 units take at most 765 bytes of UTF-8, so the length fits the index's 16-bit
    // field.
    if (child.name.empty() || child.name.size() > 0xFFFF ||
        !OxPackage2DecodeUtf8(reinterpret_cast<const uint8_t*>(child.name.data()), child.name.size(),
                              &text) ||
        text.size() > OX_PACKAGE2_NAME_UNITS) {
      *error = child.display + ": the name must be 1 to 255 UTF-16 units of valid UTF-8";
      return false;
    }
    path->push_back(child.name);
    // The item's own name counts: a file inside 127 directories passes, inside 128 it fails.
    // Testing before the recursive call also bounds the recursion.
    if (path->size() > OX_PACKAGE2_MAX_DEPTH) {
      *error = child.display + ": directories are nested more than " + std::to_string(OX_PACKAGE2_MAX_DEPTH) +
               " deep";
      return false;
    }
    if (child.directory && !child.children.empty()) {
      if (!Flatten(child.children, path, entries, error)) return false;
    } else {
      FlatEntry entry;
      entry.names = *path;
      entry.item = &child;
      entry.emptyDirectory = child.directory;
      entries->push_back(std::move(entry));
    }
    path->pop_back();
  }
  return true;
}

// One stretch of the payload on its way out. method says which buffer goes to the package: stored
// for zstd, original otherwise. A non-empty error means neither may be written.
struct Block {
  std::string original;
  std::string stored;
  uint8_t method = OX_PACKAGE2_STORED;
  std::string error;
};

// Compresses one block at a time with a context that is created on first use, kept for later
// blocks and freed at the end. The settings are held by reference and must outlive it.
class Compressor {
 public:
  Compressor(const OxPack2Settings& settings, unsigned threads) : settings_(settings), threads_(threads) {}
  ~Compressor() { ZSTD_freeCCtx(context_); }

  void Compress(Block* block) {
    if (!context_ && !(context_ = ZSTD_createCCtx())) {
      block->error = "no memory for the compressor";
      return;
    }
    // The context still carries the previous block's parameters; clearing them makes each frame
    // depend on its own block and the settings alone.
    ZSTD_CCtx_reset(context_, ZSTD_reset_session_and_parameters);
    ZSTD_CCtx_setParameter(context_, ZSTD_c_compressionLevel, settings_.level);
    ZSTD_CCtx_setParameter(context_, ZSTD_c_windowLog, int(settings_.windowLog));
    // The frame carries no checksum of its own; the SHA-256 values in the index cover the content.
    ZSTD_CCtx_setParameter(context_, ZSTD_c_checksumFlag, 0);
    ZSTD_CCtx_setParameter(context_, ZSTD_c_contentSizeFlag, 1);
    if (settings_.longMatching) ZSTD_CCtx_setParameter(context_, ZSTD_c_enableLongDistanceMatching, 1);
    // zstd's own workers: each takes a job of the block and sees the
    // window before it, so the block compresses as one stream would.
    // One worker or many give the same bytes (none would not), so every
    // packer writes the same package whatever its processor count.
    {
      ZSTD_CCtx_setParameter(context_, ZSTD_c_nbWorkers, int(threads_));
      ZSTD_CCtx_setParameter(context_, ZSTD_c_jobSize, int(kJobSize));
      ZSTD_CCtx_setParameter(context_, ZSTD_c_overlapLog, kOverlapLog);
    }
    // ZSTD_compressBound is the worst-case size, so compression cannot fail for want of room, even
    // on data that grows.
    block->stored.resize(ZSTD_compressBound(block->original.size()));
    size_t size = ZSTD_compress2(context_, &block->stored[0], block->stored.size(), block->original.data(),
                                 block->original.size());
    if (ZSTD_isError(size)) {
      block->error = std::string("compression failed: ") + ZSTD_getErrorName(size);
      return;
    }
    // A block that does not get smaller is stored as it is.
    if (size >= block->original.size()) {
      // Equal size counts as no gain: 65536 bytes that compress to 65536 are stored. The
      // worst-case buffer is released, and WriteBlock takes original instead.
      block->stored.clear();
      block->stored.shrink_to_fit();
      block->method = OX_PACKAGE2_STORED;
      return;
    }
    block->stored.resize(size);
    block->method = OX_PACKAGE2_ZSTD;
  }

 private:
  const OxPack2Settings& settings_;
  unsigned threads_;
  ZSTD_CCtx* context_ = nullptr;
};

// Gathers the payload stream into blocks, hashing each file on the way, and
// writes each block as it is full.
class BlockWriter : public OxPackSink {
 public:
  BlockWriter(const OxPack2Settings& settings, unsigned threads, OxPackSink& out, OxSha256& hasher,
              OxPack2Progress* progress, uint64_t payloadTotal)
      : settings_(settings),
        out_(out),
        hasher_(hasher),
        progress_(progress),
        payloadTotal_(payloadTotal),
        compressor_(settings, threads) {}

  // Takes the bytes of the current file in pieces of any length. File boundaries leave no mark in
  // the blocks: with 64 KiB blocks, a 100 KiB file starting in an empty block fills one and leaves
  // 36 KiB, which the next file continues. Hashing comes first and covers the piece as a whole,
  // however it is then split.
  bool Write(const void* bytes, size_t length) override {
    const char* p = static_cast<const char*>(bytes);
    if (!hasher_.Add(p, length)) {
      failure_ = "hashing failed";
      return false;
    }
    while (length > 0) {
      Block& block = block_;
      // The whole block at once: growing it by doubling would hold
      // one and a half blocks at the step to the last.
      if (block.original.empty()) {
        const uint64_t left = payloadTotal_ - bytesIn_;
        // With 256 MiB blocks, a 300 MiB payload reserves 256 MiB first, then 44 MiB for the last
        // block.
        block.original.reserve(size_t(left < settings_.blockSize ? left : settings_.blockSize));
      }
      size_t room = size_t(settings_.blockSize - block.original.size());
      size_t take = length < room ? length : room;
      block.original.append(p, take);
      p += take;
      length -= take;
      bytesIn_ += take;
      // A full block leaves at once, so room above is never zero when the loop comes round and
      // each pass makes progress.
      if (block.original.size() == settings_.blockSize && !WriteBlock()) return false;
    }
    return true;
  }

  // The last, shorter block.
  bool Flush() { return block_.original.empty() || WriteBlock(); }

  std::string BlockRecords() const { return records_; }
  uint32_t BlockCount() const { return blockCount_; }
  uint64_t BytesOut() const { return bytesOut_; }
  const std::string& Failure() const { return failure_; }

 private:
  // Compresses the gathered block, writes it, and only then records it, so the records describe
  // just those blocks the sink accepted. Afterwards block_ is empty again for the next stretch.
  bool WriteBlock() {
    Block& block = block_;
    compressor_.Compress(&block);
    if (!block.error.empty()) {
      failure_ = block.error;
      return false;
    }
    const std::string& bytes = block.method == OX_PACKAGE2_ZSTD ? block.stored : block.original;
    if (!out_.Write(bytes.data(), bytes.size())) {
      failure_ = "writing the package failed (is the disk full?)";
      return false;
    }
    // Sizes as written and as decoded, the method, then seven zero bytes: 8 + 8 + 1 + 7 makes the
    // 24 bytes of OX_PACKAGE2_BLOCK_RECORD.
    Put64(&records_, bytes.size());
    Put64(&records_, block.original.size());
    records_.push_back(char(block.method));
    records_.append(7, '\0');
    ++blockCount_;
    bytesOut_ += bytes.size();
    block.original.clear();
    block.stored.clear();
    block.method = OX_PACKAGE2_STORED;
    // bytesIn_ was advanced before this block was handed over, so both counts cover the same
    // finished blocks.
    if (progress_) progress_->Advance(bytesIn_, bytesOut_, payloadTotal_);
    return true;
  }

  const OxPack2Settings& settings_;
  OxPackSink& out_;
  OxSha256& hasher_;
  OxPack2Progress* progress_;
  uint64_t payloadTotal_;
  Compressor compressor_;
  Block block_;
  std::string records_;
  uint32_t blockCount_ = 0;
  uint64_t bytesIn_ = 0;
  uint64_t bytesOut_ = 0;
  // Why Write or Flush answered false, since their result carries no text.
  std::string failure_;
};

unsigned ThreadCount(const OxPack2Settings& settings) {
  // An explicit count is taken as it is; only the automatic one is capped, so 16 processors give 8
  // workers in a 64-bit build.
  if (settings.threads > 0) return settings.threads;
  unsigned found = std::thread::hardware_concurrency();
  // hardware_concurrency may answer 0 when it cannot tell. The result must be at least 1, because
  // zero workers would produce different bytes.
  if (found == 0) found = 1;
  return found < kDefaultThreadCap ? found : kDefaultThreadCap;
}

}  // namespace

// Later code relies on these ranges when it narrows the block size to size_t and the window and
// thread count to int. Zero threads passes: it asks for the automatic count.
bool OxCheckPack2Settings(const OxPack2Settings& settings, std::string* error) {
  if (settings.level < 1 || settings.level > ZSTD_maxCLevel()) {
    *error = "the level must lie between 1 and " + std::to_string(ZSTD_maxCLevel());
    return false;
  }
  if (settings.blockSize < kMinBlock || settings.blockSize > kMaxBlock) {
    *error = "the block size must lie between 64 KiB and 1 GiB";
    return false;
  }
  if (settings.windowLog < OX_PACKAGE2_WINDOW_LOG_MIN || settings.windowLog > OX_PACKAGE2_WINDOW_LOG_CAP) {
    *error = "the window must lie between 1 KiB (10) and 128 MiB (27)";
    return false;
  }
  if (settings.threads > 256) {
    *error = "at most 256 threads";
    return false;
  }
  return true;
}

bool OxWritePackage2(const std::vector<OxPackItem>& root, OxPackContent& content, OxPackSink& sink,
                     OxSha256& hasher, const OxPack2Settings& settings, OxPack2Progress* progress,
                     OxPack2Totals* totals, std::string* error) {
  // Settings, names and nesting are all checked before the sink receives its first byte. A failure
  // after that leaves a partial package in the sink.
  if (!OxCheckPack2Settings(settings, error)) return false;
  std::vector<FlatEntry> entries;
  std::vector<std::string> path;
  if (!Flatten(root, &path, &entries, error)) return false;
  // The index stores the entry count in 32 bits.
  if (entries.size() > 0xFFFFFFFFu) {
    *error = "too many entries for one package";
    return false;
  }
  // The total is needed before any content is read: BlockWriter sizes its buffers by it and
  // reports progress against it.
  uint64_t payload = 0;
  uint64_t files = 0;
  for (const FlatEntry& entry : entries) {
    if (!entry.emptyDirectory) {
      payload += entry.item->size;
      ++files;
    }
  }

  std::string header(reinterpret_cast<const char*>(OX_PACKAGE2_MAGIC), sizeof(OX_PACKAGE2_MAGIC));
  Put32(&header, OX_PACKAGE2_VERSION);
  Put32(&header, 0);
  if (!sink.Write(header.data(), header.size())) {
    *error = "writing the package failed (is the disk full?)";
    return false;
  }
  BlockWriter blocks(settings, ThreadCount(settings), sink, hasher, progress, payload);
  for (FlatEntry& entry : entries) {
    // An empty directory adds nothing to the payload and has no digest, only an index entry.
    if (entry.emptyDirectory) continue;
    if (!hasher.Start()) {
      *error = "hashing failed";
      return false;
    }
    if (!content.Copy(*entry.item, blocks, error)) {
      // Copy may fail because the block writer refused the bytes; the writer's own reason then
      // replaces whatever Copy reported.
      if (!blocks.Failure().empty()) *error = blocks.Failure();
      return false;
    }
    if (!hasher.Finish(entry.sha256)) {
      *error = "hashing failed";
      return false;
    }
  }
  // The last block is usually short and still in memory. It has to go out before the index is
  // built, as BlockCount, BlockRecords and BytesOut are complete only after it.
  if (!blocks.Flush()) {
    *error = blocks.Failure();
    return false;
  }

  std::string index;
  Put32(&index, settings.windowLog);
  Put32(&index, blocks.BlockCount());
  Put32(&index, uint32_t(entries.size()));
  Put32(&index, 0);
  index += blocks.BlockRecords();
  for (const FlatEntry& entry : entries) {
    // Kind, a zero byte, the number of path components, then each name behind its length in UTF-8
    // bytes. Dir\a.txt gives 2, then 3 and Dir, then 5 and a.txt. Only files go on with size and
    // SHA-256.
    index.push_back(char(entry.emptyDirectory ? OX_PACKAGE2_EMPTY_DIRECTORY : OX_PACKAGE2_FILE));
    index.push_back('\0');
    Put16(&index, uint16_t(entry.names.size()));
    for (const std::string& name : entry.names) {
      Put16(&index, uint16_t(name.size()));
      index += name;
    }
    if (!entry.emptyDirectory) {
      Put64(&index, entry.item->size);
      index.append(reinterpret_cast<const char*>(entry.sha256), OX_SHA256_SIZE);
    }
  }
  uint8_t digest[OX_SHA256_SIZE];
  // The digest covers the finished index, so nothing may be appended to it after this.
  if (!OxSha256Of(hasher, index.data(), index.size(), digest)) {
    *error = "hashing failed";
    return false;
  }
  std::string footer;
  // The index starts right after the header and the stored blocks: 1000 stored bytes put it at
  // 1016. With its length, digest and the closing magic, the footer comes to 56 bytes.
  Put64(&footer, OX_PACKAGE2_HEADER_SIZE + blocks.BytesOut());
  Put64(&footer, index.size());
  footer.append(reinterpret_cast<const char*>(digest), OX_SHA256_SIZE);
  footer.append(reinterpret_cast<const char*>(OX_PACKAGE2_MAGIC), sizeof(OX_PACKAGE2_MAGIC));
  if (!sink.Write(index.data(), index.size()) || !sink.Write(footer.data(), footer.size())) {
    *error = "writing the package failed (is the disk full?)";
    return false;
  }
  // Filled only on success; bytesOut is the size of the whole container, not just its payload.
  if (totals) {
    totals->files = files;
    totals->bytesIn = payload;
    totals->bytesOut = header.size() + blocks.BytesOut() + index.size() + footer.size();
  }
  return true;
}
