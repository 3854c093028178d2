// Writes a second-format package: every file's bytes in one payload stream
// (depth-first, in the order the tree gives), cut into blocks of the chosen
// size; each block one zstd frame compressed by zstd's worker threads, or
// stored when that does not make it smaller; the index and footer last.
// Names are stored as the UTF-8 bytes the items carry.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "package/ox_package_writer.h"
#include "package/ox_sha256.h"

struct OxPack2Settings {
  int level = 19;
  // Larger blocks compress better (a frame's start sees no window) but a
  // single file is read by decoding its block from the start.
  uint64_t blockSize = uint64_t(256) << 20;
  // The largest window any frame may use: the decoder of the engine
  // allocates up to this much.
  uint32_t windowLog = 25;
  bool longMatching = false;
  unsigned threads = 0;  // 0: one per processor, at most 8 (4 in a 32-bit packer)
};

struct OxPack2Totals {
  uint64_t files = 0;
  uint64_t bytesIn = 0;
  uint64_t bytesOut = 0;
};

class OxPack2Progress {
 public:
  virtual ~OxPack2Progress() = default;
  // After each block written: payload bytes read, package bytes
  // written so far, and the payload's total.
  virtual void Advance(uint64_t bytesIn, uint64_t bytesOut, uint64_t payloadTotal) = 0;
};

// Checks every setting and name before anything is written (*error names
// the element or setting at fault). hasher serves the files and the index.
bool OxWritePackage2(const std::vector<OxPackItem>& root, OxPackContent& content, OxPackSink& sink,
                     OxSha256& hasher, const OxPack2Settings& settings, OxPack2Progress* progress,
                     OxPack2Totals* totals, std::string* error);

// The settings' own checks, for a message before the tree is read.
bool OxCheckPack2Settings(const OxPack2Settings& settings, std::string* error);
