#include "package/ox_package_format.h"

#include "package/ox_block_claims.h"

#include <string.h>

namespace {

uint32_t ReadU32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

bool IsForbiddenNameUnit(char16_t unit) {
  if (unit < 0x20) return true;
  switch (unit) {
    case u'<':
    case u'>':
    case u':':
    case u'"':
    case u'/':
    case u'\\':
    case u'|':
    case u'?':
    case u'*':
      return true;
    default:
      return false;
  }
}

char16_t AsciiUpper(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') ? char16_t(unit - u'a' + u'A') : unit;
}

// Windows opens the device for these names whatever follows the first dot,
// and ignores blanks before that dot.
bool IsDeviceName(const std::u16string& name) {
  std::u16string stem = name.substr(0, name.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.pop_back();
  for (char16_t& unit : stem) unit = AsciiUpper(unit);
  if (stem == u"CON" || stem == u"PRN" || stem == u"AUX" || stem == u"NUL") return true;
  if (stem.size() == 4 && (stem.compare(0, 3, u"COM") == 0 || stem.compare(0, 3, u"LPT") == 0)) {
    // Windows counts the superscript digits one to three as port numbers too.
    const char16_t digit = stem[3];
    return (digit >= u'1' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3';
  }
  return false;
}

}  // namespace

bool OxAsciiNameDecoder::Decode(const uint8_t* bytes, uint32_t length, std::u16string* text) const {
  text->clear();
  for (uint32_t i = 0; i < length; ++i) {
    if (bytes[i] >= 0x80) return false;
    text->push_back(char16_t(bytes[i]));
  }
  return true;
}

bool OxReadNameBytes(const uint8_t* container, uint32_t* cursor, const OxNameDecoder& decoder,
                     std::u16string* name) {
  if (*cursor <= 3) return false;
  *cursor -= 4;
  uint32_t length = ReadU32(container + *cursor);
  if (length >= OX_PACKAGE_NAME_LIMIT || length > *cursor) return false;
  *cursor -= length;
  // The exact stored bytes are decoded: a zero byte inside a name stays in
  // the name (and makes it unsafe to extract) instead of cutting it short.
  return decoder.Decode(container + *cursor, length, name);
}

bool OxReadFileListBytes(const uint8_t* container, uint32_t* cursor, const OxNameDecoder& decoder,
                         uint32_t* base, std::vector<OxPackageRecord>* records, uint32_t floor) {
  if (*cursor <= 7) return false;
  uint32_t count = ReadU32(container + *cursor - 4);
  *base = ReadU32(container + *cursor - 8);
  *cursor -= 8;
  records->clear();
  for (uint32_t i = 0; i < count; ++i) {
    OxPackageRecord record;
    if (!OxReadNameBytes(container, cursor, decoder, &record.name)) return false;
    if (*cursor < 9) return false;
    *cursor -= 1;
    record.flags = container[*cursor];
    *cursor -= 4;
    record.size = ReadU32(container + *cursor);
    *cursor -= 4;
    record.offset = ReadU32(container + *cursor);
    if (*cursor < floor) return false;
    records->push_back(std::move(record));
  }
  return true;
}

bool OxOpenContainer(const uint8_t* container, uint32_t length, const OxNameDecoder& decoder, uint32_t* base,
                     std::vector<OxPackageRecord>* records, uint32_t* rootListStart) {
  if (!container || length == 0) return false;
  uint32_t cursor = length;
  std::u16string signature;
  // The signature is plain ASCII in every code page, so it is compared with
  // the text the decoder made of it.
  if (!OxReadNameBytes(container, &cursor, decoder, &signature)) return false;
  if (signature != u"This is a file list .") return false;
  if (!OxReadFileListBytes(container, &cursor, decoder, base, records)) return false;
  *rootListStart = cursor;
  return true;
}

bool OxRecordInside(uint32_t base, uint32_t offset, uint32_t size, uint32_t regionStart, uint32_t regionEnd) {
  if (regionStart > regionEnd || base < regionStart || base > regionEnd) return false;
  uint32_t room = regionEnd - base;
  return offset <= room && size <= room - offset;
}

OxPackageLister::OxPackageLister(const uint8_t* container, uint32_t length, const OxNameDecoder& decoder)
    : container_(container), length_(length), decoder_(decoder) {}

bool OxPackageLister::ListAll(std::vector<CFileInfo>* entries) const {
  uint32_t base = 0;
  uint32_t listStart = 0;
  std::vector<OxPackageRecord> records;
  if (!OxOpenContainer(container_, length_, decoder_, &base, &records, &listStart)) return false;
  // Gathered apart, so that a damaged container adds nothing at all.
  std::vector<CFileInfo> gathered;
  if (!AppendRecords(u"\\", true, true, base, listStart, 0, records, &gathered)) return false;
  entries->insert(entries->end(), gathered.begin(), gathered.end());
  return true;
}

bool OxPackageLister::ListDirectory(const std::u16string& parentPath, const CFileInfo& directory,
                                    std::vector<CFileInfo>* entries) const {
  if (!container_) return false;
  return ListDirectoryIn(parentPath, directory, 0, length_, 1, entries);
}

bool OxPackageLister::ListDirectoryIn(const std::u16string& parentPath, const CFileInfo& directory,
                                      uint32_t regionStart, uint32_t regionEnd, uint32_t depth,
                                      std::vector<CFileInfo>* entries) const {
  if (depth > OX_PACKAGE_MAX_DEPTH) return false;
  // The whole block, list included, lies in the part of the enclosing
  // directory that comes before the enclosing list. So every list read
  // below ends strictly before the one that names it: no record can lead
  // back into an enclosing directory.
  if (directory.size < OX_PACKAGE_LIST_TAIL ||
      !OxRecordInside(directory.offset, 0, directory.size, regionStart, regionEnd))
    return false;
  std::u16string path = parentPath;
  if (path.empty() || path.back() != u'\\') path += u'\\';
  path += directory.name;

  uint32_t cursor = directory.offset + directory.size;
  uint32_t base = 0;
  std::vector<OxPackageRecord> records;
  // A list that reaches below its own block, or names another block as
  // its base, belongs to a damaged container.
  if (!OxReadFileListBytes(container_, &cursor, decoder_, &base, &records, directory.offset)) return false;
  if (base != directory.offset) return false;
  if (records.empty()) {
    CFileInfo empty = directory;
    empty.path = path + u'\\';
    entries->push_back(std::move(empty));
    return true;
  }
  return AppendRecords(path, false, directory.safeNames, base, cursor, depth, records, entries);
}

bool OxPackageLister::AppendRecords(const std::u16string& directoryPath, bool atRoot, bool parentSafe,
                                    uint32_t base, uint32_t listStart, uint32_t depth,
                                    const std::vector<OxPackageRecord>& records,
                                    std::vector<CFileInfo>* entries) const {
  // Each record's block lies inside this list's content part and no two
  // share a byte; with the same rule one level down, no block is reached
  // twice in the whole tree.
  OxBlockClaims claims;
  for (const OxPackageRecord& record : records) {
    if (!OxRecordInside(base, record.offset, record.size, base, listStart)) return false;
    claims.Claim(base + record.offset, record.size);
  }
  if (!claims.Disjoint()) return false;
  for (const OxPackageRecord& record : records) {
    CFileInfo entry;
    entry.name = record.name;
    entry.size = record.size;
    entry.offset = base + record.offset;
    entry.flags = record.flags;
    entry.safeNames = parentSafe && OxIsSafeEntryName(record.name);
    // At the root only 0x80 itself makes a directory; below it the top
    // bit does.
    bool isDirectory =
        atRoot ? record.flags == OX_PACKAGE_DIRECTORY_FLAG : (record.flags & OX_PACKAGE_DIRECTORY_FLAG) != 0;
    if (isDirectory) {
      if (!ListDirectoryIn(directoryPath, entry, base, listStart, depth + 1, entries)) return false;
      continue;
    }
    entry.path = atRoot ? record.name : directoryPath + u'\\' + record.name;
    entries->push_back(std::move(entry));
  }
  return true;
}

bool OxIsSafeEntryName(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t unit : name) {
    if (IsForbiddenNameUnit(unit)) return false;
  }
  if (name.back() == u'.' || name.back() == u' ') return false;
  return !IsDeviceName(name);
}

bool OxIsSafeEntryPath(const std::u16string& path) {
  std::u16string names = path;
  if (!names.empty() && names.back() == u'\\') names.pop_back();
  if (!names.empty() && names.front() == u'\\') names.erase(0, 1);
  size_t start = 0;
  while (true) {
    size_t end = names.find(u'\\', start);
    if (!OxIsSafeEntryName(names.substr(start, end == std::u16string::npos ? end : end - start)))
      return false;
    if (end == std::u16string::npos) return true;
    start = end + 1;
  }
}
