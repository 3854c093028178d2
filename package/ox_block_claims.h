// Blocks reached once, no overlap: every byte of a container belongs to at
// most one record of a list. Records that overlap, or two records that name
// the same child block, turn the package tree into a graph whose listing
// doubles with every level (a few hundred bytes would list millions of
// entries); refusing them keeps listing and extraction linear in the
// container's size. Byte-level, without windows.h, so every container reader
// can use it.
#pragma once

#include <stdint.h>

#include <vector>

class OxBlockClaims {
 public:
  // Claims [start, start + size). An empty range holds no byte, so empty
  // files may share a position with anything.
  void Claim(uint32_t start, uint32_t size);

  // True when no two claimed ranges share a byte. Ranges that would pass
  // 4 GiB are taken as ending there.
  bool Disjoint() const;

  void Clear() { ranges_.clear(); }

 private:
  struct Range {
    uint64_t start;
    uint64_t end;
  };
  std::vector<Range> ranges_;
};
