#include "engine/ox_data.h"

#include <cstring>

#include "core/result_codes.h"
#include "support/ox_common.h"

namespace {

uint16_t readU16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

uint32_t readU32(const uint8_t* at) {
  return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

void writeU16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void writeU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint16_t storedTag(uint32_t tag) { return static_cast<uint16_t>(tag & 0xFFFFu); }

// Bytes every record of a packed block stands on; false when a header or a
// value would reach past the block, or a tag comes twice (a later Put would
// replace only the first and Get would go on finding a stale value).
bool isWellFormed(const uint8_t* bytes, uint32_t length) {
  uint8_t seen[65536 / 8] = {};  // one bit per tag
  uint32_t offset = 0;
  while (offset < length) {
    uint32_t left = length - offset;
    if (left < COxData::kHeaderSize) return false;
    uint16_t tag = readU16(bytes + offset);
    uint32_t valueLength = readU32(bytes + offset + 2);
    if (valueLength > left - COxData::kHeaderSize) return false;
    uint8_t bit = static_cast<uint8_t>(1u << (tag & 7));
    if (seen[tag >> 3] & bit) return false;
    seen[tag >> 3] |= bit;
    offset += COxData::kHeaderSize + valueLength;
  }
  return true;
}

}  // namespace

COxData::COxData() {
  // Without a buffer every operation answers OX_E_NO_MEMORY.
  if (OxAlloc(&buffer_, nullptr, capacity_) != OX_OK) buffer_ = nullptr;
}

COxData::~COxData() { OxFree(&buffer_); }

bool COxData::RecordAt(uint32_t offset, uint16_t* tag, uint32_t* length) const {
  if (!buffer_ || offset > used_ || used_ - offset < kHeaderSize) return false;
  uint32_t valueLength = readU32(buffer_ + offset + 2);
  if (valueLength > used_ - offset - kHeaderSize) return false;
  *tag = readU16(buffer_ + offset);
  *length = valueLength;
  return true;
}

void COxData::WriteHeader(uint32_t offset, uint16_t tag, uint32_t length) {
  writeU16(buffer_ + offset, tag);
  writeU32(buffer_ + offset + 2, length);
}

void COxData::RemoveRecord(uint32_t offset, uint32_t length) {
  uint32_t size = kHeaderSize + length;
  uint32_t tail = used_ - offset - size;
  memmove(buffer_ + offset, buffer_ + offset + size, tail);
  used_ -= size;
  // The freed bytes are cleared so that no old value lingers behind used.
  memset(buffer_ + used_, 0, size);
  // Keep the cursor on a record boundary: past the removed record it moves
  // down with the bytes, on it it now stands on the record that followed.
  if (cursor_ >= offset + size)
    cursor_ -= size;
  else if (cursor_ > offset)
    cursor_ = offset;
}

uint32_t COxData::Put(uint32_t tag, const void* value, uint32_t length) {
  if (!buffer_) return OX_E_NO_MEMORY;
  const uint16_t key = storedTag(tag);
  const uint64_t newSize = value ? uint64_t(length) + kHeaderSize : 0;

  uint32_t oldOffset = 0;
  uint32_t oldLength = 0;
  const bool found = Find(key, &oldOffset, &oldLength, nullptr);
  if (found) {
    // Room counts the old record as gone, but it goes only once the new
    // one is sure to fit: a refused replacement keeps the old value.
    uint64_t roomWithoutOld = uint64_t(capacity_ - used_) + kHeaderSize + oldLength;
    if (newSize > roomWithoutOld) return OX_E_NO_MEMORY;
    RemoveRecord(oldOffset, oldLength);
  }
  if (!value) return found ? OX_OK : OX_E_NOT_FOUND;
  if (newSize > capacity_ - used_) return OX_E_NO_MEMORY;

  WriteHeader(used_, key, length);
  if (length) memcpy(buffer_ + used_ + kHeaderSize, value, length);
  used_ += static_cast<uint32_t>(newSize);
  return OX_OK;
}

uint32_t COxData::PutNumber(uint32_t tag, uint32_t number) {
  uint8_t bytes[4];
  writeU32(bytes, number);
  return Put(tag, bytes, sizeof bytes);
}

uint32_t COxData::Get(uint32_t tag, void* buffer, uint32_t* length) {
  if (!length) return OX_E_INVALID_ARG;
  uint32_t valueOffset = 0;
  uint32_t valueLength = 0;
  if (!Find(tag, nullptr, &valueLength, &valueOffset)) return OX_E_NOT_FOUND;
  return OxCopyOut(buffer_ + valueOffset, valueLength, buffer, length);
}

uint32_t COxData::GetNumber(uint32_t tag, uint32_t defaultValue) {
  uint32_t valueOffset = 0;
  uint32_t valueLength = 0;
  if (!Find(tag, nullptr, &valueLength, &valueOffset) || valueLength != 4) return defaultValue;
  return readU32(buffer_ + valueOffset);
}

uint32_t COxData::Import(const void* bytes, uint32_t length) {
  if (!bytes) return OX_E_INVALID_DATA;
  if (!buffer_ || length > capacity_) return OX_E_NO_MEMORY;
  const uint8_t* records = static_cast<const uint8_t*>(bytes);
  if (!isWellFormed(records, length)) return OX_E_INVALID_DATA;
  memmove(buffer_, records, length);
  memset(buffer_ + length, 0, capacity_ - length);
  used_ = length;
  cursor_ = 0;
  return OX_OK;
}

uint32_t COxData::Export(void* buffer, uint32_t* length) {
  if (!length) return OX_E_INVALID_ARG;
  if (!buffer_) {
    *length = 0;
    return OX_OK;
  }
  return OxCopyOut(buffer_, used_, buffer, length);
}

uint32_t COxData::Merge(IOxData* other) {
  if (!other) return OX_E_INVALID_DATA;
  // Every record of a store already is in that store.
  if (other == this) return OX_OK;
  if (!buffer_) return OX_E_NO_MEMORY;

  uint8_t* saved = nullptr;
  uint32_t rc = OxAlloc(&saved, buffer_, capacity_);
  if (rc != OX_OK) return rc;
  const uint32_t savedUsed = used_;
  const uint32_t savedCursor = cursor_;

  rc = MergeRecords(other);
  if (rc != OX_OK) {
    memcpy(buffer_, saved, capacity_);
    used_ = savedUsed;
    cursor_ = savedCursor;
  }
  OxFree(&saved);
  return rc;
}

uint32_t COxData::MergeRecords(IOxData* other) {
  uint32_t tag = 0;
  for (bool more = other->First(&tag); more; more = other->Next(&tag)) {
    const uint16_t key = storedTag(tag);
    Put(key, nullptr, 0);  // a tag this store lacks is no failure
    if (capacity_ - used_ < kHeaderSize) return OX_E_NO_MEMORY;
    // The value goes straight behind the header it will get.
    const uint32_t room = capacity_ - used_ - kHeaderSize;
    uint32_t valueLength = room;
    uint32_t rc = other->Get(key, buffer_ + used_ + kHeaderSize, &valueLength);
    if (rc == OX_E_BUFFER_TOO_SMALL) return OX_E_NO_MEMORY;
    if (rc != OX_OK) return rc;
    if (valueLength > room) return OX_E_INVALID_DATA;
    WriteHeader(used_, key, valueLength);
    used_ += kHeaderSize + valueLength;
  }
  return OX_OK;
}

bool COxData::First(uint32_t* tag) {
  cursor_ = 0;
  uint16_t key = 0;
  uint32_t length = 0;
  if (!RecordAt(cursor_, &key, &length)) return false;
  if (tag) *tag = key;
  return true;
}

bool COxData::Next(uint32_t* tag) {
  if (cursor_ >= used_) return false;
  uint16_t key = 0;
  uint32_t length = 0;
  if (!RecordAt(cursor_, &key, &length)) return false;
  cursor_ += kHeaderSize + length;
  if (!RecordAt(cursor_, &key, &length)) return false;
  if (tag) *tag = key;
  return true;
}

bool COxData::Find(uint32_t tag, uint32_t* recordOffset, uint32_t* length, uint32_t* valueOffset) {
  const uint16_t wanted = storedTag(tag);
  uint32_t offset = 0;
  uint16_t key = 0;
  uint32_t valueLength = 0;
  // Each step moves forward by at least a header and stops at the used
  // bytes, so the walk ends whatever the length fields say.
  while (RecordAt(offset, &key, &valueLength)) {
    if (key == wanted) {
      if (recordOffset) *recordOffset = offset;
      if (length) *length = valueLength;
      if (valueOffset) *valueOffset = offset + kHeaderSize;
      return true;
    }
    offset += kHeaderSize + valueLength;
  }
  return false;
}
