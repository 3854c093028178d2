// Where the bytes of a listed package entry come from. Preparation and the
// File steps read entries through this interface only, so that a container
// whose files are stored as they are (read in place from the mapped image)
// and one whose files must be decoded on the way look the same to them.
// Builds without windows.h.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "package/ox_package_format.h"

// Receives an entry's bytes in order, in large pieces.
class IOxByteSink {
 public:
  virtual ~IOxByteSink() = default;
  // False stops the stream (the sink keeps its own reason).
  virtual bool Write(const uint8_t* bytes, uint32_t length) = 0;
};

// True when two package paths name the same file for Windows (the engine
// compares them ignoring case as the file system does).
using OxSamePathFunction = bool (*)(const std::u16string& a, const std::u16string& b);

class IOxPackageSource {
 public:
  virtual ~IOxPackageSource() = default;
  // Every file and empty directory, in the listing order.
  virtual const std::vector<CFileInfo>& Entries() const = 0;
  // The entry whose path names packagePath ("\PackageFiles\a.dll"), or null.
  virtual const CFileInfo* Find(const std::u16string& packagePath) const = 0;
  // Streams a file entry's bytes into the sink. False for a directory
  // entry, bytes the container does not hold, a sink that refused them, or
  // (for containers that carry them) bytes that fail their check; the sink
  // may then have received part of the bytes.
  virtual bool Stream(const CFileInfo& entry, IOxByteSink* sink) const = 0;
  // True when Stream can only tell at its end whether the bytes are sound
  // (decoded and checked on the way): the writer must then keep the bytes
  // away from their destination until the stream answered.
  virtual bool ChecksAtEnd() const = 0;
  // True when entries are best read in the order of their stream
  // positions: reading behind the last one decodes again what was passed.
  virtual bool ReadsInStreamOrder() const { return false; }
  virtual uint64_t StreamPosition(const CFileInfo& entry) const {
    (void)entry;
    return 0;
  }
  // True when reaching the entry from the start of what holds it means
  // decoding much that is not the entry (a read behind the current
  // position does that): such an entry is cheaper extracted in the
  // preparation's one pass.
  virtual bool CostlyToRestart(const CFileInfo& entry) const {
    (void)entry;
    return false;
  }
};

// A container whose file bytes are stored as they are, read in place: the
// pieces handed to the sink point straight into the container range.
class OxStoredPackageSource : public IOxPackageSource {
 public:
  // The range is not owned and must outlive the source. samePath null:
  // exact comparison.
  OxStoredPackageSource(const uint8_t* container, uint32_t length, std::vector<CFileInfo> entries,
                        OxSamePathFunction samePath);

  const std::vector<CFileInfo>& Entries() const override { return entries_; }
  const CFileInfo* Find(const std::u16string& packagePath) const override;
  bool Stream(const CFileInfo& entry, IOxByteSink* sink) const override;
  bool ChecksAtEnd() const override { return false; }

  // The largest piece handed to a sink at once.
  static constexpr uint32_t kPieceLimit = 8u << 20;

 private:
  const uint8_t* container_;
  uint32_t length_;
  std::vector<CFileInfo> entries_;
  OxSamePathFunction samePath_;
};
