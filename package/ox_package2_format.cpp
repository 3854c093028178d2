#include "package/ox_package2_format.h"

#include <string.h>

#include <algorithm>

#include "package/ox_package2_decoder.h"
#include "package/ox_package_format.h"

namespace {

constexpr uint64_t kStreamLimit = uint64_t(1) << 62;

bool HasMagicAt(const uint8_t* bytes) {
  return memcmp(bytes, OX_PACKAGE2_MAGIC, sizeof(OX_PACKAGE2_MAGIC)) == 0;
}

OxPackage2Status Fail(OxPackage2Problem* problem, OxPackage2Status status, const char* what,
                      int64_t entry = -1, int64_t block = -1) {
  if (problem) {
    problem->status = status;
    problem->what = what;
    problem->entry = entry;
    problem->block = block;
  }
  return status;
}

OxPackage2Status Damaged(OxPackage2Problem* problem, const char* what, int64_t entry = -1) {
  return Fail(problem, OxPackage2Status::kDamaged, what, entry);
}

OxPackage2Status DamagedBlock(OxPackage2Problem* problem, const char* what, uint32_t block) {
  return Fail(problem, OxPackage2Status::kDamaged, what, -1, int64_t(block));
}

// Reads forward through the index, never past its end.
class IndexCursor {
 public:
  IndexCursor(const uint8_t* bytes, uint64_t length) : bytes_(bytes), length_(length) {}
  bool Has(uint64_t count) const { return count <= length_ - at_; }
  uint64_t Left() const { return length_ - at_; }
  const uint8_t* Take(uint64_t count) {
    const uint8_t* p = bytes_ + at_;
    at_ += count;
    return p;
  }

 private:
  const uint8_t* bytes_;
  uint64_t length_;
  uint64_t at_ = 0;
};

// Paths are compared by a 64-bit hash of their folded text (FNV-1a). Equal
// paths always hash alike, so no conflict is missed; two different paths
// that collide are refused as one, which no packer's output ever meets.
uint64_t FoldedHash(uint64_t hash, const std::u16string& name) {
  for (char16_t unit : name) {
    if (unit >= u'A' && unit <= u'Z') unit = char16_t(unit - u'A' + u'a');
    hash = (hash ^ (unit & 0xFF)) * 0x100000001B3ull;
    hash = (hash ^ (unit >> 8)) * 0x100000001B3ull;
  }
  return hash;
}

// Every path reached once: a path is a file, a directory on the way to
// something, or an empty directory, never two of these and never twice, so
// no entry can overwrite another or write below a file.
class PathClaims {
 public:
  void Add(const std::vector<std::u16string>& names, bool emptyDirectory) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < names.size(); ++i) {
      if (i > 0) hash = (hash ^ '\\') * 0x100000001B3ull;
      hash = FoldedHash(hash, names[i]);
      claims_.push_back(Claim{hash, i + 1 == names.size() ? (emptyDirectory ? 2u : 1u) : 0u});
    }
  }

  // False when a path is claimed as an end (a file or an empty directory)
  // and any other way as well.
  bool Consistent() {
    std::sort(claims_.begin(), claims_.end(), [](const Claim& a, const Claim& b) {
      return a.hash < b.hash || (a.hash == b.hash && a.kind < b.kind);
    });
    for (size_t i = 1; i < claims_.size(); ++i) {
      if (claims_[i].hash == claims_[i - 1].hash && claims_[i].kind != 0) return false;
    }
    return true;
  }

 private:
  struct Claim {
    uint64_t hash;
    unsigned kind;  // 0 on the way, 1 a file, 2 an empty directory
  };
  std::vector<Claim> claims_;
};

}  // namespace

std::string OxPackage2Number(uint64_t value) {
  char digits[24];
  size_t at = sizeof digits;
  do {
    digits[--at] = char('0' + value % 10);
    value /= 10;
  } while (value > 0);
  return std::string(digits + at, sizeof digits - at);
}

bool OxIsPackage2(const uint8_t* bytes, uint64_t length) {
  if (!bytes || length < OX_PACKAGE2_HEADER_SIZE + OX_PACKAGE2_FOOTER_SIZE) return false;
  return HasMagicAt(bytes) && HasMagicAt(bytes + length - sizeof(OX_PACKAGE2_MAGIC));
}

bool OxPackage2DecodeUtf8(const uint8_t* bytes, size_t length, std::u16string* text) {
  text->clear();
  for (size_t i = 0; i < length;) {
    uint32_t lead = bytes[i];
    uint32_t point = 0;
    size_t extra = 0;
    uint32_t least = 0;
    if (lead < 0x80) {
      point = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      point = lead & 0x1F, extra = 1, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      point = lead & 0x0F, extra = 2, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      point = lead & 0x07, extra = 3, least = 0x10000;
    } else {
      return false;
    }
    if (extra > length - i - 1) return false;
    for (size_t k = 1; k <= extra; ++k) {
      uint8_t next = bytes[i + k];
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    if (point >= 0x10000) {
      point -= 0x10000;
      text->push_back(char16_t(0xD800 + (point >> 10)));
      text->push_back(char16_t(0xDC00 + (point & 0x3FF)));
    } else {
      text->push_back(char16_t(point));
    }
    i += extra + 1;
  }
  return true;
}

std::string OxDescribePackage2Problem(const OxPackage2Problem& problem) {
  std::string text;
  if (problem.block >= 0) text = "block " + OxPackage2Number(uint64_t(problem.block) + 1) + ": ";
  return text + problem.what;
}

OxPackage2Reader::OxPackage2Reader() = default;
OxPackage2Reader::~OxPackage2Reader() = default;

OxPackage2Status OxPackage2Reader::Open(const uint8_t* bytes, uint64_t length, OxSha256& hasher,
                                        OxPackage2Problem* problem) {
  bytes_ = nullptr;
  length_ = 0;
  blocks_.clear();
  entries_.clear();
  if (!OxIsPackage2(bytes, length))
    return Damaged(problem, "not a package of this format (no magic at both ends)");
  if (length > uint64_t(SIZE_MAX))
    return Fail(problem, OxPackage2Status::kTooLarge, "larger than this process can address");
  if (OxGet32(bytes + 8) != OX_PACKAGE2_VERSION || OxGet32(bytes + 12) != 0)
    return Damaged(problem, "a header of an unknown version");
  const uint8_t* footer = bytes + length - OX_PACKAGE2_FOOTER_SIZE;
  const uint64_t indexOffset = OxGet64(footer);
  const uint64_t indexLength = OxGet64(footer + 8);
  const uint64_t room = length - OX_PACKAGE2_FOOTER_SIZE - OX_PACKAGE2_HEADER_SIZE;
  if (indexLength < OX_PACKAGE2_INDEX_HEAD || indexLength > room ||
      indexOffset != length - OX_PACKAGE2_FOOTER_SIZE - indexLength)
    return Damaged(problem, "the footer places the index outside the package");
  uint8_t digest[OX_SHA256_SIZE];
  if (!OxSha256Of(hasher, bytes + indexOffset, size_t(indexLength), digest))
    return Damaged(problem, "the index could not be hashed");
  if (memcmp(digest, footer + 16, OX_SHA256_SIZE) != 0)
    return Damaged(problem, "the index does not match its SHA-256");
  bytes_ = bytes;
  length_ = length;
  indexLength_ = indexLength;
  OxPackage2Status status = ReadIndex(bytes + indexOffset, indexLength, problem);
  if (status != OxPackage2Status::kOk) {
    bytes_ = nullptr;
    length_ = 0;
    blocks_.clear();
    entries_.clear();
  }
  return status;
}

OxPackage2Status OxPackage2Reader::ReadIndex(const uint8_t* index, uint64_t length,
                                             OxPackage2Problem* problem) {
  IndexCursor cursor(index, length);
  const uint8_t* head = cursor.Take(OX_PACKAGE2_INDEX_HEAD);
  windowLog_ = OxGet32(head);
  const uint32_t blockCount = OxGet32(head + 4);
  const uint32_t entryCount = OxGet32(head + 8);
  if (OxGet32(head + 12) != 0) return Damaged(problem, "the index has a reserved field set");
  if (windowLog_ < OX_PACKAGE2_WINDOW_LOG_MIN || windowLog_ > OX_PACKAGE2_WINDOW_LOG_CAP)
    return Damaged(problem,
                   "the package declares a decoder window above the 128 MiB "
                   "this engine accepts, or below 1 KiB");
  // Each count is checked against the bytes it needs before anything is
  // reserved for it.
  if (!cursor.Has(uint64_t(blockCount) * OX_PACKAGE2_BLOCK_RECORD))
    return Damaged(problem, "the index counts more blocks than it holds");
  const uint64_t indexOffset = length_ - OX_PACKAGE2_FOOTER_SIZE - length;
  blocks_.reserve(blockCount);
  uint64_t offset = OX_PACKAGE2_HEADER_SIZE;
  uint64_t stream = 0;
  for (uint32_t i = 0; i < blockCount; ++i) {
    const uint8_t* record = cursor.Take(OX_PACKAGE2_BLOCK_RECORD);
    OxPackage2Block block;
    block.offset = offset;
    block.storedSize = OxGet64(record);
    block.originalSize = OxGet64(record + 8);
    block.method = record[16];
    block.streamStart = stream;
    bool reservedClear = true;
    for (int k = 17; k < 24; ++k) reservedClear = reservedClear && record[k] == 0;
    if (!reservedClear || (block.method != OX_PACKAGE2_STORED && block.method != OX_PACKAGE2_ZSTD))
      return DamagedBlock(problem, "has an unknown method", i);
    if (block.storedSize == 0 || block.originalSize == 0 || block.originalSize > kStreamLimit ||
        (block.method == OX_PACKAGE2_STORED && block.storedSize != block.originalSize))
      return DamagedBlock(problem, "has impossible sizes", i);
    if (block.storedSize > indexOffset - offset)
      return DamagedBlock(problem, "reaches past the blocks' end", i);
    if (block.originalSize > kStreamLimit - stream)
      return DamagedBlock(problem, "makes the payload impossibly large", i);
    offset += block.storedSize;
    stream += block.originalSize;
    blocks_.push_back(block);
  }
  // Blocks lie back to back from the header to the index: none overlaps,
  // none is shared, no byte lies between them unaccounted.
  if (offset != indexOffset) return Damaged(problem, "the blocks do not end where the index begins");
  payloadSize_ = stream;

  // The smallest entry is a directory of one one-byte name: 7 bytes.
  if (uint64_t(entryCount) * 7 > cursor.Left())
    return Damaged(problem, "the index counts more entries than it holds");
  entries_.reserve(entryCount);
  PathClaims claims;
  uint64_t filesEnd = 0;
  for (uint32_t i = 0; i < entryCount; ++i) {
    if (!cursor.Has(4)) return Damaged(problem, "is cut off", i);
    const uint8_t* fixed = cursor.Take(4);
    const uint8_t kind = fixed[0];
    const uint32_t nameCount = OxGet16(fixed + 2);
    if ((kind != OX_PACKAGE2_FILE && kind != OX_PACKAGE2_EMPTY_DIRECTORY) || fixed[1] != 0)
      return Damaged(problem, "is of an unknown kind", i);
    if (nameCount == 0 || nameCount > OX_PACKAGE2_MAX_DEPTH)
      return Damaged(problem, "has a path of no names or too many", i);
    OxPackage2Entry entry;
    entry.directory = kind == OX_PACKAGE2_EMPTY_DIRECTORY;
    std::vector<std::u16string> names;
    for (uint32_t k = 0; k < nameCount; ++k) {
      if (!cursor.Has(2)) return Damaged(problem, "is cut off", i);
      const uint32_t nameBytes = OxGet16(cursor.Take(2));
      if (!cursor.Has(nameBytes)) return Damaged(problem, "is cut off", i);
      std::u16string name;
      if (!OxPackage2DecodeUtf8(cursor.Take(nameBytes), nameBytes, &name))
        return Damaged(problem, "has a name that is not UTF-8", i);
      if (name.empty() || name.size() > OX_PACKAGE2_NAME_UNITS)
        return Damaged(problem, "has an empty or overlong name", i);
      entry.safeNames = entry.safeNames && OxIsSafeEntryName(name);
      names.push_back(std::move(name));
    }
    entry.name = names.back();
    if (nameCount == 1 && !entry.directory) {
      entry.path = entry.name;
    } else {
      for (const std::u16string& name : names) entry.path += u"\\" + name;
      if (entry.directory) entry.path += u"\\";
    }
    if (!entry.directory) {
      if (!cursor.Has(8 + OX_SHA256_SIZE)) return Damaged(problem, "is cut off", i);
      entry.size = OxGet64(cursor.Take(8));
      memcpy(entry.sha256, cursor.Take(OX_SHA256_SIZE), OX_SHA256_SIZE);
      if (entry.size > payloadSize_ - filesEnd) return Damaged(problem, "reaches past the payload's end", i);
      entry.streamOffset = filesEnd;
      filesEnd += entry.size;
    } else {
      entry.streamOffset = filesEnd;
    }
    claims.Add(names, entry.directory);
    entries_.push_back(std::move(entry));
  }
  if (cursor.Left() != 0) return Damaged(problem, "the index holds bytes after its last entry");
  if (!claims.Consistent())
    return Damaged(problem, "two entries reach the same path, or one reaches below a file");
  if (filesEnd != payloadSize_) return Damaged(problem, "the files hold fewer bytes than the blocks");
  return OxPackage2Status::kOk;
}

OxPackage2Status OxPackage2Reader::StreamAll(OxPackage2Sink& sink, OxSha256& hasher,
                                             OxPackage2Problem* problem) {
  return StreamRange(0, entries_.size(), sink, hasher, problem);
}

OxPackage2Status OxPackage2Reader::StreamEntry(size_t index, OxPackage2Sink& sink, OxSha256& hasher,
                                               OxPackage2Problem* problem) {
  if (index >= entries_.size()) return Damaged(problem, "no such entry");
  return StreamRange(index, index + 1, sink, hasher, problem);
}

OxPackage2Status OxPackage2Reader::StreamRange(size_t first, size_t last, OxPackage2Sink& sink,
                                               OxSha256& hasher, OxPackage2Problem* problem) {
  if (!bytes_) return Damaged(problem, "no package is open");
  if (!decoder_) decoder_.reset(new OxPackage2Decoder(windowLog_));
  OxPackage2BlockStream stream(*decoder_, bytes_, blocks_);
  const bool wholePackage = first == 0 && last == entries_.size();
  OxPackage2Status status = OxPackage2Status::kOk;
  if (first < last && !stream.Seek(entries_[first].streamOffset, &status))
    return Fail(problem, status, stream.Problem(), int64_t(first), stream.BlockIndex());
  for (size_t i = first; i < last; ++i) {
    const OxPackage2Entry& entry = entries_[i];
    if (!sink.Begin(i, entry))
      return Fail(problem, OxPackage2Status::kSinkFailed, "cannot be written", int64_t(i));
    if (entry.directory) continue;
    if (!hasher.Start()) return Damaged(problem, "cannot be hashed", int64_t(i));
    for (uint64_t need = entry.size; need > 0;) {
      const uint8_t* piece = nullptr;
      size_t got = 0;
      if (!stream.Read(need, &piece, &got, &status)) {
        sink.End(i, entry, false);
        return Fail(problem, status, stream.Problem(), int64_t(i), stream.BlockIndex());
      }
      if (!hasher.Add(piece, got)) {
        sink.End(i, entry, false);
        return Damaged(problem, "cannot be hashed", int64_t(i));
      }
      if (!sink.Write(piece, got)) {
        sink.End(i, entry, false);
        return Fail(problem, OxPackage2Status::kSinkFailed, "cannot be written", int64_t(i));
      }
      need -= got;
    }
    uint8_t digest[OX_SHA256_SIZE];
    const bool verified = hasher.Finish(digest) && memcmp(digest, entry.sha256, OX_SHA256_SIZE) == 0;
    const bool ended = sink.End(i, entry, verified);
    if (!verified) return Damaged(problem, "does not match its SHA-256", int64_t(i));
    if (!ended) return Fail(problem, OxPackage2Status::kSinkFailed, "cannot be written", int64_t(i));
  }
  // After the whole payload every frame must have ended exactly where its
  // block ends: nothing decodes past the declared sizes.
  if (wholePackage && !stream.Finish(&status))
    return Fail(problem, status, stream.Problem(), -1, stream.BlockIndex());
  return OxPackage2Status::kOk;
}
