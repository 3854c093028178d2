#include "package/ox_package2_decoder.h"

#define ZSTD_STATIC_LINKING_ONLY  // the frame header reader
#include <zstd.h>
#include <zstd_errors.h>

#include <new>

namespace {

// Decoded bytes go out in pieces of this size: large writes, and a bound on
// what one step of a hostile frame can produce.
constexpr size_t kOutputPiece = size_t(512) << 10;
// A stored block is handed out in pieces too, so the hashing and the file
// writes of one entry interleave.
constexpr uint64_t kStoredPiece = uint64_t(16) << 20;

}  // namespace

OxPackage2Decoder::OxPackage2Decoder(uint32_t windowLog) : windowLog_(windowLog) {}

OxPackage2Decoder::~OxPackage2Decoder() { ZSTD_freeDCtx(context_); }

bool OxPackage2Decoder::Prepare() {
  if (context_) return true;
  try {
    output_.resize(kOutputPiece);
  } catch (const std::bad_alloc&) {
    return false;
  }
  context_ = ZSTD_createDCtx();
  if (!context_) return false;
  // A frame that asks for a larger window than the package declared fails
  // before its window is allocated.
  return !ZSTD_isError(ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, int(windowLog_)));
}

OxPackage2BlockStream::OxPackage2BlockStream(OxPackage2Decoder& decoder, const uint8_t* container,
                                             const std::vector<OxPackage2Block>& blocks)
    : decoder_(decoder), container_(container), blocks_(blocks) {}

bool OxPackage2BlockStream::Fail(OxPackage2Status* status, OxPackage2Status value, const char* what) {
  *status = value;
  problem_ = what;
  return false;
}

bool OxPackage2BlockStream::StartBlock(size_t block, OxPackage2Status* status) {
  block_ = block;
  started_ = true;
  consumed_ = 0;
  produced_ = 0;
  frameEnded_ = false;
  pending_ = nullptr;
  pendingLength_ = 0;
  if (block >= blocks_.size() || blocks_[block].method != OX_PACKAGE2_ZSTD) return true;
  // The frame must say what the block says: its window within the one the
  // package declared, its content size the block's size. (zstd decodes a
  // frame that fits the output buffer without any window, so its own limit
  // would not see every wide frame.)
  const OxPackage2Block& stored = blocks_[block];
  ZSTD_frameHeader header;
  if (ZSTD_getFrameHeader(&header, container_ + stored.offset, size_t(stored.storedSize)) != 0 ||
      header.frameType != ZSTD_frame)
    return Fail(status, OxPackage2Status::kDamaged, "its frame has no readable header");
  if (header.windowSize > (1ull << decoder_.WindowLog()))
    return Fail(status, OxPackage2Status::kDamaged,
                "its frame needs a wider window than the package declares");
  if (header.frameContentSize != stored.originalSize)
    return Fail(status, OxPackage2Status::kDamaged, "its frame's content size is not the block's size");
  if (!decoder_.Prepare()) return Fail(status, OxPackage2Status::kNoMemory, "no memory for the decoder");
  ZSTD_DCtx_reset(decoder_.Context(), ZSTD_reset_session_only);
  return true;
}

bool OxPackage2BlockStream::Seek(uint64_t position, OxPackage2Status* status) {
  // The last block that starts at or before the position.
  size_t low = 0, high = blocks_.size();
  while (high - low > 1) {
    size_t middle = low + (high - low) / 2;
    if (blocks_[middle].streamStart <= position)
      low = middle;
    else
      high = middle;
  }
  if (!StartBlock(low, status)) return false;
  if (blocks_.empty()) return true;
  for (uint64_t skip = position - blocks_[low].streamStart; skip > 0;) {
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    if (!Read(skip, &bytes, &length, status)) return false;
    skip -= length;
  }
  return true;
}

bool OxPackage2BlockStream::Read(uint64_t want, const uint8_t** bytes, size_t* length,
                                 OxPackage2Status* status) {
  if (!started_ && !StartBlock(0, status)) return false;
  if (pendingLength_ == 0 && !Refill(status)) return false;
  size_t give = want < pendingLength_ ? size_t(want) : pendingLength_;
  *bytes = pending_;
  *length = give;
  pending_ += give;
  pendingLength_ -= give;
  return true;
}

bool OxPackage2BlockStream::Refill(OxPackage2Status* status) {
  for (;;) {
    if (block_ >= blocks_.size()) return Fail(status, OxPackage2Status::kDamaged, "the payload ends early");
    const OxPackage2Block& block = blocks_[block_];
    const uint64_t remaining = block.originalSize - produced_;
    if (remaining == 0) {
      if (!EndFrame(status) || !StartBlock(block_ + 1, status)) return false;
      continue;
    }
    if (block.method == OX_PACKAGE2_STORED) {
      const uint64_t piece = remaining < kStoredPiece ? remaining : kStoredPiece;
      pending_ = container_ + block.offset + produced_;
      pendingLength_ = size_t(piece);
      produced_ += piece;
      return true;
    }
    if (frameEnded_)
      return Fail(status, OxPackage2Status::kDamaged, "its frame ends before the block's declared size");
    std::vector<uint8_t>& output = decoder_.Output();
    ZSTD_inBuffer in = {container_ + block.offset, size_t(block.storedSize), size_t(consumed_)};
    ZSTD_outBuffer out = {output.data(), remaining < output.size() ? size_t(remaining) : output.size(), 0};
    const size_t before = in.pos;
    const size_t hint = ZSTD_decompressStream(decoder_.Context(), &out, &in);
    if (ZSTD_isError(hint)) {
      if (ZSTD_getErrorCode(hint) == ZSTD_error_memory_allocation)
        return Fail(status, OxPackage2Status::kNoMemory, "no memory for the decoder's window");
      return Fail(status, OxPackage2Status::kDamaged, "its compressed bytes do not decode");
    }
    consumed_ = in.pos;
    frameEnded_ = hint == 0;
    if (out.pos > 0) {
      pending_ = output.data();
      pendingLength_ = out.pos;
      produced_ += out.pos;
      return true;
    }
    if (in.pos == before && !frameEnded_)
      return Fail(status, OxPackage2Status::kDamaged, "its frame is cut off");
  }
}

bool OxPackage2BlockStream::EndFrame(OxPackage2Status* status) {
  const OxPackage2Block& block = blocks_[block_];
  if (block.method != OX_PACKAGE2_ZSTD) return true;
  // The declared size is reached: the frame may still hold its epilogue,
  // but not one more decoded byte.
  while (!frameEnded_) {
    uint8_t probe = 0;
    ZSTD_inBuffer in = {container_ + block.offset, size_t(block.storedSize), size_t(consumed_)};
    ZSTD_outBuffer out = {&probe, 1, 0};
    const size_t before = in.pos;
    const size_t hint = ZSTD_decompressStream(decoder_.Context(), &out, &in);
    if (ZSTD_isError(hint))
      return Fail(status, OxPackage2Status::kDamaged, "its compressed bytes do not decode");
    if (out.pos > 0)
      return Fail(status, OxPackage2Status::kDamaged, "its frame decodes past the block's declared size");
    consumed_ = in.pos;
    frameEnded_ = hint == 0;
    if (!frameEnded_ && in.pos == before)
      return Fail(status, OxPackage2Status::kDamaged, "its frame is cut off");
  }
  if (consumed_ != block.storedSize)
    return Fail(status, OxPackage2Status::kDamaged, "bytes follow its frame");
  return true;
}

bool OxPackage2BlockStream::Finish(OxPackage2Status* status) {
  if (blocks_.empty()) return true;
  if (!started_ && !StartBlock(0, status)) return false;
  if (pendingLength_ != 0 || block_ + 1 != blocks_.size() || produced_ != blocks_[block_].originalSize)
    return Fail(status, OxPackage2Status::kDamaged, "the payload holds bytes no entry reads");
  return EndFrame(status);
}
