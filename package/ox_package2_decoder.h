// The payload stream of a second-format package, decoded block by block:
// a stored block is handed out in place, a zstd block through one decoder
// whose window is bounded by what the package declared. Decoding of a block
// stops at its declared size; a frame that ends early, runs past that size,
// or leaves bytes of its block unread is a damaged package.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "package/ox_package2_format.h"

struct ZSTD_DCtx_s;

class OxPackage2Decoder {
 public:
  explicit OxPackage2Decoder(uint32_t windowLog);
  ~OxPackage2Decoder();
  OxPackage2Decoder(const OxPackage2Decoder&) = delete;
  OxPackage2Decoder& operator=(const OxPackage2Decoder&) = delete;

  // Makes the decoder and its output buffer on first use; false for no
  // memory. The window itself is allocated by the first frame, bounded by
  // the declared window log.
  bool Prepare();
  ZSTD_DCtx_s* Context() const { return context_; }
  uint32_t WindowLog() const { return windowLog_; }
  std::vector<uint8_t>& Output() { return output_; }

 private:
  ZSTD_DCtx_s* context_ = nullptr;
  uint32_t windowLog_;
  std::vector<uint8_t> output_;
};

class OxPackage2BlockStream {
 public:
  OxPackage2BlockStream(OxPackage2Decoder& decoder, const uint8_t* container,
                        const std::vector<OxPackage2Block>& blocks);

  // Moves to the stream position (decoding and dropping the bytes before
  // it in its block).
  bool Seek(uint64_t position, OxPackage2Status* status);
  // The next bytes, at most want of them.
  bool Read(uint64_t want, const uint8_t** bytes, size_t* length, OxPackage2Status* status);
  // True when every block was decoded to its end and nothing lies beyond.
  bool Finish(OxPackage2Status* status);
  const char* Problem() const { return problem_; }
  // The block being decoded, for the message.
  int64_t BlockIndex() const { return block_ < blocks_.size() ? int64_t(block_) : -1; }

 private:
  bool StartBlock(size_t block, OxPackage2Status* status);
  bool Refill(OxPackage2Status* status);
  bool EndFrame(OxPackage2Status* status);
  bool Fail(OxPackage2Status* status, OxPackage2Status value, const char* what);

  OxPackage2Decoder& decoder_;
  const uint8_t* container_;
  const std::vector<OxPackage2Block>& blocks_;
  size_t block_ = 0;
  bool started_ = false;
  uint64_t consumed_ = 0;  // stored bytes of the block given to the decoder
  uint64_t produced_ = 0;  // decoded bytes of the block handed out or pending
  bool frameEnded_ = false;
  const uint8_t* pending_ = nullptr;
  size_t pendingLength_ = 0;
  const char* problem_ = "";
};
