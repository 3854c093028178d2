#include "package/ox_block_claims.h"

#include <algorithm>

void OxBlockClaims::Claim(uint32_t start, uint32_t size) {
  if (size == 0) return;
  ranges_.push_back({start, uint64_t(start) + size});
}

bool OxBlockClaims::Disjoint() const {
  // Sorted by start, each range must begin at or after the end of the one
  // before: n log n for a list of n records, whatever their order.
  std::vector<Range> sorted = ranges_;
  std::sort(sorted.begin(), sorted.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i].start < sorted[i - 1].end) return false;
  }
  return true;
}
