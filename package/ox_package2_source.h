// The entries of a second-format package as a source for preparation and the
// File steps: each entry's bytes are decoded from the mapped container and
// hashed on the way; Stream answers false for an entry whose SHA-256 does not
// match, until MarkVerified says a pass over the whole payload has checked
// every entry: from then on the bytes are decoded only. One decoding
// position is kept between calls, so entries read in the payload's order are
// decoded once; a read behind that position starts its block again. Builds
// without windows.h.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "package/ox_package2_decoder.h"
#include "package/ox_package2_format.h"
#include "package/ox_package_source.h"

class OxPackage2Source : public IOxPackageSource {
 public:
  // reader is open; it and hasher must outlive the source. An entry's
  // offset field holds its index among the reader's entries.
  OxPackage2Source(const OxPackage2Reader& reader, OxSha256& hasher, OxSamePathFunction samePath);
  ~OxPackage2Source() override;

  const std::vector<CFileInfo>& Entries() const override { return entries_; }
  const CFileInfo* Find(const std::u16string& packagePath) const override;
  bool Stream(const CFileInfo& entry, IOxByteSink* sink) const override;
  bool ChecksAtEnd() const override { return !verified_; }
  bool ReadsInStreamOrder() const override { return true; }
  uint64_t StreamPosition(const CFileInfo& entry) const override;
  bool CostlyToRestart(const CFileInfo& entry) const override;

  // Every entry's bytes have matched their SHA-256 once (the decoding of
  // the same mapped bytes gives the same bytes again): Stream no longer
  // hashes, and a writer may put the bytes straight under their name.
  void MarkVerified() { verified_ = true; }

  // Why the last Stream answered false; status kOk when it did not.
  const OxPackage2Problem& LastProblem() const { return problem_; }

  // Re-reading more than this many decoded bytes of a block to reach an
  // entry is worth an extraction instead.
  static constexpr uint64_t kRestartLimit = uint64_t(1) << 20;

 private:
  bool Fail(OxPackage2Status status, const char* what, size_t index) const;

  const OxPackage2Reader& reader_;
  OxSha256& hasher_;
  OxSamePathFunction samePath_;
  std::vector<CFileInfo> entries_;
  mutable OxPackage2Decoder decoder_;
  mutable std::unique_ptr<OxPackage2BlockStream> stream_;
  mutable uint64_t position_ = 0;
  mutable OxPackage2Problem problem_;
  bool verified_ = false;
};
