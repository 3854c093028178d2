#include "package/ox_package_source.h"

OxStoredPackageSource::OxStoredPackageSource(const uint8_t* container, uint32_t length,
                                             std::vector<CFileInfo> entries, OxSamePathFunction samePath)
    : container_(container), length_(length), entries_(std::move(entries)), samePath_(samePath) {}

const CFileInfo* OxStoredPackageSource::Find(const std::u16string& packagePath) const {
  for (const CFileInfo& entry : entries_) {
    bool same = samePath_ ? samePath_(entry.path, packagePath) : entry.path == packagePath;
    if (same) return &entry;
  }
  return nullptr;
}

bool OxStoredPackageSource::Stream(const CFileInfo& entry, IOxByteSink* sink) const {
  if (!sink || !container_ || (entry.flags & OX_PACKAGE_DIRECTORY_FLAG) != 0) return false;
  if (!OxRecordInside(0, entry.offset, entry.size, 0, length_)) return false;
  const uint8_t* bytes = container_ + entry.offset;
  for (uint32_t done = 0; done < entry.size;) {
    uint32_t piece = entry.size - done < kPieceLimit ? entry.size - done : kPieceLimit;
    if (!sink->Write(bytes + done, piece)) return false;
    done += piece;
  }
  return true;
}
