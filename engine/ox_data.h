// A small tagged value store that carries context between the dialog and the
// driver (the worker thread puts the dialog's address under tag 20).
//
// Records are packed one after another from offset 0, little-endian, no
// padding, no terminator:  tag (u16) | length L (u32) | L value bytes.
// A tag occurs at most once. The store never grows past its capacity.
#pragma once

#include <cstdint>

#include "core/ox_object.h"

class IOxData : public COxObject {
 public:
  ~IOxData() override = default;

  // Stores value under tag (its low 16 bits), replacing an earlier record of
  // that tag; the old record is kept when the new one cannot fit
  // (OX_E_NO_MEMORY). With no value bytes it deletes the record: OX_OK when
  // there was one, OX_E_NOT_FOUND when there was none.
  virtual uint32_t Put(uint32_t tag, const void* value, uint32_t length) = 0;
  // Put of the number's 4 bytes.
  virtual uint32_t PutNumber(uint32_t tag, uint32_t number) = 0;
  // Copies the value into buffer; *length is the buffer's capacity on entry
  // and the value's length on return. OX_E_NOT_FOUND when absent; with no
  // buffer or a buffer too small only the length is reported (OX_OK, or
  // OX_E_BUFFER_TOO_SMALL) and nothing is written.
  virtual uint32_t Get(uint32_t tag, void* buffer, uint32_t* length) = 0;
  // The stored number when the tag exists with exactly 4 bytes, otherwise
  // defaultValue.
  virtual uint32_t GetNumber(uint32_t tag, uint32_t defaultValue) = 0;
  // Replaces the whole content with packed records. OX_E_INVALID_DATA for no
  // bytes or records that do not fit together; OX_E_NO_MEMORY when longer
  // than the capacity. A refused import changes nothing.
  virtual uint32_t Import(const void* bytes, uint32_t length) = 0;
  // Hands out the used bytes with the size-query convention: no length
  // OX_E_INVALID_ARG; no buffer: *length := used, OX_OK; a short buffer:
  // *length := used, OX_E_BUFFER_TOO_SMALL.
  virtual uint32_t Export(void* buffer, uint32_t* length) = 0;
  // Copies every record of other into this store in other's order, replacing
  // records with the same tag. When a record does not fit the store is left
  // as it was before the merge. Moves other's cursor.
  virtual uint32_t Merge(IOxData* other) = 0;
  // Cursor walk. First: the first record's tag, false when empty. Next: the
  // tag of the record after the cursor, false at or past the end.
  virtual bool First(uint32_t* tag) = 0;
  virtual bool Next(uint32_t* tag) = 0;
  // The first record whose tag equals the low 16 bits of tag: the record's
  // offset, the value's length and the value's offset in the store's bytes.
  // Each out argument may be null.
  virtual bool Find(uint32_t tag, uint32_t* recordOffset, uint32_t* length, uint32_t* valueOffset) = 0;
};

class COxData : public IOxData {
 public:
  static constexpr uint32_t kCapacity = 2048;
  static constexpr uint32_t kHeaderSize = 6;

  COxData();
  ~COxData() override;

  uint32_t Put(uint32_t tag, const void* value, uint32_t length) override;
  uint32_t PutNumber(uint32_t tag, uint32_t number) override;
  uint32_t Get(uint32_t tag, void* buffer, uint32_t* length) override;
  uint32_t GetNumber(uint32_t tag, uint32_t defaultValue) override;
  uint32_t Import(const void* bytes, uint32_t length) override;
  uint32_t Export(void* buffer, uint32_t* length) override;
  uint32_t Merge(IOxData* other) override;
  bool First(uint32_t* tag) override;
  bool Next(uint32_t* tag) override;
  bool Find(uint32_t tag, uint32_t* recordOffset, uint32_t* length, uint32_t* valueOffset) override;

  uint32_t Capacity() const { return capacity_; }
  uint32_t Used() const { return used_; }

 private:
  // Reads the record header at offset; false when the header or its value
  // would reach past the used bytes.
  bool RecordAt(uint32_t offset, uint16_t* tag, uint32_t* length) const;
  void WriteHeader(uint32_t offset, uint16_t tag, uint32_t length);
  void RemoveRecord(uint32_t offset, uint32_t length);
  // Merge's loop; on failure Merge puts the saved content back.
  uint32_t MergeRecords(IOxData* other);

  uint32_t capacity_ = kCapacity;
  uint8_t* buffer_ = nullptr;
  uint32_t used_ = 0;
  uint32_t cursor_ = 0;
};
