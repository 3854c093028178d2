// The tagged store: packing, replacement, room, import checks, export size
// query, merge order and restore, the cursor walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/result_codes.h"
#include "engine/ox_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes whatever length it is told, with no value behind it, so the import tests can build
// headers that claim more than follows.
Bytes RawHeader(uint16_t tag, uint32_t length) {
  return {uint8_t(tag),         uint8_t(tag >> 8),     uint8_t(length),
          uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts)
    for (uint8_t byte : part) out.push_back(byte);
  return out;
}

// One packed record: tag (u16 LE), length (u32 LE), value.
Bytes Record(uint16_t tag, const Bytes& value) {
  return Concat({RawHeader(tag, static_cast<uint32_t>(value.size())), value});
}

Bytes Filled(size_t size, uint8_t value) { return Bytes(size, value); }

// Asks for the size with a null buffer first, then exports into exactly that many bytes. Comparing
// the result checks the order of the records as well as their contents.
Bytes Exported(COxData& store) {
  uint32_t length = 0;
  EXPECT_EQ(OX_OK, store.Export(nullptr, &length));
  Bytes out(length);
  EXPECT_EQ(OX_OK, store.Export(out.data(), &length));
  return out;
}

// Walks with the store's own cursor, so a call in the middle of a test's own walk would move that
// walk to the end.
std::vector<uint32_t> Tags(IOxData& store) {
  std::vector<uint32_t> tags;
  uint32_t tag = 0;
  for (bool more = store.First(&tag); more; more = store.Next(&tag)) tags.push_back(tag);
  return tags;
}

// An empty value is still a value: only a null pointer means "delete".
uint32_t Put(COxData& store, uint32_t tag, const Bytes& value) {
  static const uint8_t nothing = 0;
  const uint8_t* bytes = value.empty() ? &nothing : value.data();
  return store.Put(tag, bytes, static_cast<uint32_t>(value.size()));
}

// The length goes in as the room available and comes out as the size of the value. The full
// capacity is offered, so no stored value can be too long for the buffer.
Bytes Get(COxData& store, uint32_t tag) {
  uint32_t length = COxData::kCapacity;
  Bytes out(length);
  EXPECT_EQ(OX_OK, store.Get(tag, out.data(), &length)) << "tag " << tag;
  out.resize(length);
  return out;
}

}  // namespace

TEST(OxData, NewStoreIsEmpty) {
  COxData store;
  uint32_t tag = 99;
  EXPECT_FALSE(store.First(&tag));
  EXPECT_FALSE(store.Next(&tag));
  uint8_t buffer[4];
  uint32_t length = sizeof buffer;
  EXPECT_EQ(OX_E_NOT_FOUND, store.Get(20, buffer, &length));
  // A null pointer asks for a deletion, and deleting a tag that is absent is reported instead of
  // passing silently.
  EXPECT_EQ(OX_E_NOT_FOUND, store.Put(20, nullptr, 0));
  EXPECT_EQ(7u, store.GetNumber(20, 7));
  EXPECT_FALSE(store.Find(20, nullptr, nullptr, nullptr));
  EXPECT_EQ(COxData::kCapacity, store.Capacity());
  EXPECT_EQ(0u, store.Used());
}

TEST(OxData, NumbersNeedExactlyFourBytes) {
  COxData store;
  ASSERT_EQ(OX_OK, store.PutNumber(20, 0x12345678));
  EXPECT_EQ(0x12345678u, store.GetNumber(20, 7));
  EXPECT_EQ(Record(20, {0x78, 0x56, 0x34, 0x12}), Exported(store)) << "little-endian packing";

  // The same tag with three and then five bytes makes GetNumber answer its default. It neither
  // pads a short value nor cuts a long one.
  ASSERT_EQ(OX_OK, Put(store, 20, {1, 2, 3}));
  EXPECT_EQ(7u, store.GetNumber(20, 7));
  ASSERT_EQ(OX_OK, Put(store, 20, {1, 2, 3, 4, 5}));
  EXPECT_EQ(7u, store.GetNumber(20, 7));
}

TEST(OxData, PutTwiceKeepsOneRecordAtTheEnd) {
  COxData store;
  ASSERT_EQ(OX_OK, Put(store, 1, {0xAA, 0xAA}));
  ASSERT_EQ(OX_OK, Put(store, 2, {0xBB}));
  ASSERT_EQ(OX_OK, Put(store, 1, {0xCC, 0xCC, 0xCC}));
  EXPECT_EQ(Concat({Record(2, {0xBB}), Record(1, {0xCC, 0xCC, 0xCC})}), Exported(store));
  // Two headers of 6 bytes plus values of 1 and 3 bytes make 16. The first value of tag 1 no
  // longer counts.
  EXPECT_EQ(6u + 1 + 6 + 3, store.Used());
  EXPECT_EQ((std::vector<uint32_t>{2, 1}), Tags(store));
}

TEST(OxData, PutWithoutValueDeletes) {
  COxData store;
  ASSERT_EQ(OX_OK, Put(store, 1, {1}));
  ASSERT_EQ(OX_OK, Put(store, 2, {2, 2}));
  // The length of 5 has no meaning beside a null pointer: the call still deletes.
  EXPECT_EQ(OX_OK, store.Put(1, nullptr, 5));
  EXPECT_EQ(Record(2, {2, 2}), Exported(store));
  EXPECT_EQ(OX_E_NOT_FOUND, store.Put(1, nullptr, 0));
}

TEST(OxData, NewRecordNeedsRoomForHeaderAndValue) {
  // A store whose used is 2048 - 6 - 10 takes a 10-byte value, not 11.
  const uint32_t used = COxData::kCapacity - 6 - 10;
  // The filler's own header takes 6 bytes, so its value is 6 shorter than used. That leaves
  // exactly 16 bytes free, enough for a header of 6 and a value of 10.
  const Bytes filler = Filled(used - 6, 0x11);
  struct Case {
    uint32_t length;
    uint32_t rc;
  };
  // In 32 bits 0xFFFFFFFF + 6 comes to 5 and 0xFFFFFFFA + 6 comes to 0, so a check that adds
  // before it compares would accept both.
  const Case cases[] = {
      {10, OX_OK},
      {11, OX_E_NO_MEMORY},
      {0xFFFFFFFFu, OX_E_NO_MEMORY},  // length + header must not wrap into "fits"
      {0xFFFFFFFAu, OX_E_NO_MEMORY},
  };
  for (const Case& c : cases) {
    COxData store;
    ASSERT_EQ(OX_OK, Put(store, 1, filler));
    ASSERT_EQ(used, store.Used());
    const Bytes before = Exported(store);
    // For the two huge lengths only 11 real bytes stand behind the pointer, so Put has to refuse
    // on the length before it reads the value.
    Bytes value = Filled(c.length <= 11 ? c.length : 11, 0x22);
    EXPECT_EQ(c.rc, store.Put(2, value.data(), c.length)) << "length " << c.length;
    if (c.rc == OX_OK) {
      EXPECT_EQ(COxData::kCapacity, store.Used());
      EXPECT_EQ(value, Get(store, 2));
    } else {
      EXPECT_EQ(before, Exported(store)) << "refused put changed the store, length " << c.length;
    }
  }
}

TEST(OxData, ReplacementCountsTheRoomOfTheOldRecord) {
  // 15 bytes free and an old value of 10 bytes: the new value may take the
  // free bytes plus the old value's, and a refused one keeps the old value.
  struct Case {
    uint32_t newLength;
    uint32_t rc;
  };
  // Replacing frees the whole old record, 6 + 10 bytes. With the 15 free bytes that makes 31, and
  // the new header takes 6 of them, so 25 is the longest value that fits.
  const Case cases[] = {
      {10, OX_OK},
      {5, OX_OK},
      {25, OX_OK},
      {26, OX_E_NO_MEMORY},
  };
  const Bytes oldValue = Filled(10, 0x0A);
  for (const Case& c : cases) {
    COxData store;
    ASSERT_EQ(OX_OK, Put(store, 5, oldValue));
    // Used is 16 at this point and the filler's header takes another 6. Subtracting both leaves
    // the 15 free bytes that the cases count on.
    const uint32_t fillerLength = COxData::kCapacity - 15 - store.Used() - 6;
    ASSERT_EQ(OX_OK, Put(store, 6, Filled(fillerLength, 0x66)));
    ASSERT_EQ(COxData::kCapacity - 15, store.Used());
    const Bytes before = Exported(store);

    const Bytes newValue = Filled(c.newLength, 0xEE);
    EXPECT_EQ(c.rc, Put(store, 5, newValue)) << "new length " << c.newLength;
    if (c.rc == OX_OK) {
      EXPECT_EQ(newValue, Get(store, 5));
      // A replaced record moves behind the others, even when the new value is as long as the old
      // one.
      EXPECT_EQ((std::vector<uint32_t>{6, 5}), Tags(store));
    } else {
      EXPECT_EQ(before, Exported(store)) << "the old record must survive, new length " << c.newLength;
      EXPECT_EQ(oldValue, Get(store, 5));
    }
  }
}

TEST(OxData, TagsAreTheirLowSixteenBits) {
  COxData store;
  ASSERT_EQ(OX_OK, store.PutNumber(20, 42));
  // All three start at 9, so the offset of 0 expected below can only come from Find having written
  // it.
  uint32_t recordOffset = 9, length = 9, valueOffset = 9;
  // 0x10014 and 0xFFFF0014 share the low half 0x0014, which is 20, so both reach the record stored
  // under tag 20.
  ASSERT_TRUE(store.Find(0x10014, &recordOffset, &length, &valueOffset));
  EXPECT_EQ(0u, recordOffset);
  EXPECT_EQ(4u, length);
  EXPECT_EQ(6u, valueOffset);
  EXPECT_EQ(42u, store.GetNumber(0xFFFF0014u, 7));

  // A put under a wide tag replaces the record of its low bits.
  ASSERT_EQ(OX_OK, store.PutNumber(0x70014, 43));
  EXPECT_EQ(Record(20, {43, 0, 0, 0}), Exported(store));
}

TEST(OxData, ExportAnswersTheSizeQuery) {
  COxData store;
  ASSERT_EQ(OX_OK, Put(store, 3, {1, 2, 3, 4, 5}));
  const uint32_t used = store.Used();

  uint32_t length = 0;
  EXPECT_EQ(OX_OK, store.Export(nullptr, &length));
  EXPECT_EQ(used, length);

  // The fill byte differs from the stored values, so a partial copy into the short buffer would
  // show.
  Bytes shortBuffer(used - 1, 0x5A);
  length = used - 1;
  EXPECT_EQ(OX_E_BUFFER_TOO_SMALL, store.Export(shortBuffer.data(), &length));
  EXPECT_EQ(used, length);
  EXPECT_EQ(Filled(used - 1, 0x5A), shortBuffer) << "a short buffer must stay untouched";

  EXPECT_EQ(OX_E_INVALID_ARG, store.Export(shortBuffer.data(), nullptr));
}

TEST(OxData, GetReportsWhatDoesNotFit) {
  COxData store;
  ASSERT_EQ(OX_OK, Put(store, 8, {1, 2, 3, 4, 5, 6}));
  // Eight bytes are there but only four are declared. A Get that ignored the declared length would
  // change the fill without running past the array.
  uint8_t buffer[8] = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
  uint32_t length = 4;
  EXPECT_EQ(OX_E_BUFFER_TOO_SMALL, store.Get(8, buffer, &length));
  EXPECT_EQ(6u, length);
  for (uint8_t byte : buffer) EXPECT_EQ(0x5A, byte) << "Get wrote past the capacity it was given";

  // With a null buffer a length of zero is a size query and succeeds, the same convention as in
  // Export.
  length = 0;
  EXPECT_EQ(OX_OK, store.Get(8, nullptr, &length));
  EXPECT_EQ(6u, length);
  EXPECT_EQ(OX_E_INVALID_ARG, store.Get(8, buffer, nullptr));
}

TEST(OxData, ImportThenExportGivesTheSameBytes) {
  // The bytes 4, 3, 2, 1 read as 0x01020304 in little-endian order. The last record has tag 0 and
  // no value, so six zero bytes must count as a record and not as an end mark.
  const Bytes records = Concat({Record(7, {1, 2, 3}), Record(20, {4, 3, 2, 1}), Record(0, {})});
  COxData store;
  ASSERT_EQ(OX_OK, store.Import(records.data(), static_cast<uint32_t>(records.size())));
  EXPECT_EQ(records, Exported(store));
  EXPECT_EQ(0x01020304u, store.GetNumber(20, 7));
  EXPECT_EQ((std::vector<uint32_t>{7, 20, 0}), Tags(store));

  // An empty import empties the store.
  ASSERT_EQ(OX_OK, store.Import(records.data(), 0));
  EXPECT_EQ(0u, store.Used());
  uint32_t tag = 0;
  EXPECT_FALSE(store.First(&tag));
}

TEST(OxData, ImportRefusesWhatCannotBeRecords) {
  struct Case {
    const char* what;
    Bytes bytes;
    uint32_t rc;
  };
  // The wrapping case has a record of 7 bytes and then a header whose value starts at 13. 13 +
  // 0xFFFFFFFA wraps to 7, the start of that same header, so a walk in 32-bit sums would never
  // end. The case that is too long is all zeros, which also repeats tag 0, and its expected code
  // shows that the size is judged before the contents.
  const Case cases[] = {
      {"too long", Filled(COxData::kCapacity + 1, 0), OX_E_NO_MEMORY},
      {"half a header", {0x01, 0x00, 0x02}, OX_E_INVALID_DATA},
      {"value past the end", Concat({RawHeader(1, 5), {1, 2, 3}}), OX_E_INVALID_DATA},
      {"trailing bytes", Concat({Record(1, {9}), {0x02, 0x00}}), OX_E_INVALID_DATA},
      {"length wraps the walk", Concat({Record(1, {9}), RawHeader(2, 0xFFFFFFFAu)}), OX_E_INVALID_DATA},
      {"huge length", Concat({RawHeader(3, 0xFFFFFFFFu), Filled(10, 0)}), OX_E_INVALID_DATA},
      {"tag twice", Concat({Record(4, {1}), Record(4, {2})}), OX_E_INVALID_DATA},
  };
  for (const Case& c : cases) {
    COxData store;
    // The store starts with a record of its own, so an import that cleared or overwrote it before
    // finding the error would be noticed.
    ASSERT_EQ(OX_OK, Put(store, 9, {9, 9}));
    const Bytes before = Exported(store);
    EXPECT_EQ(c.rc, store.Import(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()))) << c.what;
    EXPECT_EQ(before, Exported(store)) << c.what;
    EXPECT_EQ(Bytes({9, 9}), Get(store, 9)) << c.what;
  }
  COxData store;
  EXPECT_EQ(OX_E_INVALID_DATA, store.Import(nullptr, 4));
}

TEST(OxData, MergeReplacesAndAppendsInTheOtherOrder) {
  COxData store;
  ASSERT_EQ(OX_OK, Put(store, 2, {0x20}));
  ASSERT_EQ(OX_OK, Put(store, 3, {0x30, 0x30}));
  COxData other;
  ASSERT_EQ(OX_OK, Put(other, 1, {0x11}));
  ASSERT_EQ(OX_OK, Put(other, 2, {0x22, 0x22, 0x22}));

  ASSERT_EQ(OX_OK, store.Merge(&other));
  // The other store's records are put in one by one: tag 1 is new and goes to the end, then tag 2
  // replaces ours and goes behind it. Only tag 3 keeps its place.
  EXPECT_EQ((std::vector<uint32_t>{3, 1, 2}), Tags(store));
  EXPECT_EQ(Bytes({0x22, 0x22, 0x22}), Get(store, 2));
  EXPECT_EQ(Concat({Record(3, {0x30, 0x30}), Record(1, {0x11}), Record(2, {0x22, 0x22, 0x22})}),
            Exported(store));
  EXPECT_EQ((std::vector<uint32_t>{1, 2}), Tags(other)) << "the merged store is unchanged";
}

TEST(OxData, MergeWithoutRoomLeavesTheStoreAsItWas) {
  struct Case {
    const char* what;
    uint32_t freeBytes;
    Bytes otherValue;
  };
  // A merged record needs its header too: with 10 bytes free, 6 go to the header and 4 are left
  // for a value of 5.
  const Case cases[] = {
      {"no room for a header", 5, {1}},
      {"no room at all", 0, {1}},
      {"value one byte too long", 10, Filled(5, 0x77)},
  };
  for (const Case& c : cases) {
    COxData store;
    // Takes off the free bytes, the headers of both records and the single value byte of tag 1, so
    // Used ends exactly freeBytes short of the capacity.
    const uint32_t fillerLength = COxData::kCapacity - c.freeBytes - 6 - 6 - 1;
    ASSERT_EQ(OX_OK, Put(store, 1, {0x01}));
    ASSERT_EQ(OX_OK, Put(store, 2, Filled(fillerLength, 0x02)));
    ASSERT_EQ(COxData::kCapacity - c.freeBytes, store.Used()) << c.what;
    const Bytes before = Exported(store);

    COxData other;
    ASSERT_EQ(OX_OK, Put(other, 7, c.otherValue));
    EXPECT_EQ(OX_E_NO_MEMORY, store.Merge(&other)) << c.what;
    EXPECT_EQ(before, Exported(store)) << c.what;
    EXPECT_EQ(COxData::kCapacity - c.freeBytes, store.Used()) << c.what;
  }
}

TEST(OxData, MergeRestoresRecordsItHadAlreadyReplaced) {
  // The first record of the other store replaces one of ours, the second
  // cannot fit: the replaced record must come back.
  COxData store;
  ASSERT_EQ(OX_OK, Put(store, 1, {0x01, 0x01}));
  // Tag 1 takes 8 bytes and this header 6, which leaves 20 free. Merging tag 1 with its shorter
  // value raises that to 21, still too little for the 36 bytes of tag 3.
  ASSERT_EQ(OX_OK, Put(store, 2, Filled(COxData::kCapacity - 8 - 6 - 20, 0x02)));
  const Bytes before = Exported(store);
  COxData other;
  ASSERT_EQ(OX_OK, Put(other, 1, {0x11}));
  ASSERT_EQ(OX_OK, Put(other, 3, Filled(30, 0x33)));
  EXPECT_EQ(OX_E_NO_MEMORY, store.Merge(&other));
  // The comparison covers the order as well: tag 1 has to come back in front of tag 2, not at the
  // end where a plain put would leave it.
  EXPECT_EQ(before, Exported(store));
}

TEST(OxData, MergeOfNothing) {
  COxData store;
  ASSERT_EQ(OX_OK, Put(store, 1, {1}));
  const Bytes before = Exported(store);
  EXPECT_EQ(OX_E_INVALID_DATA, store.Merge(nullptr));
  COxData empty;
  EXPECT_EQ(OX_OK, store.Merge(&empty));
  EXPECT_EQ(before, Exported(store));
  EXPECT_EQ(OX_OK, store.Merge(&store)) << "a store merged into itself keeps its records";
  EXPECT_EQ(before, Exported(store));
}

TEST(OxData, CursorWalkEndsAtTheLastRecord) {
  COxData store;
  ASSERT_EQ(OX_OK, Put(store, 1, {1}));
  ASSERT_EQ(OX_OK, Put(store, 2, {}));
  uint32_t tag = 0;
  ASSERT_TRUE(store.First(&tag));
  EXPECT_EQ(1u, tag);
  ASSERT_TRUE(store.Next(&tag));
  EXPECT_EQ(2u, tag) << "a zero-length record is a record";
  EXPECT_FALSE(store.Next(&tag));
  EXPECT_FALSE(store.Next(&tag)) << "past the end stays past the end";
}

TEST(OxData, CursorStaysOnRecordsWhenOneIsRemoved) {
  // Walking and deleting at once: the cursor must stand on a record after
  // the bytes below it moved, never inside one.
  COxData store;
  // Each tag has as many value bytes as its number, so the records are 7 to 11 bytes long and a
  // cursor moved by the wrong amount would not land on a header by luck.
  for (uint32_t tag = 1; tag <= 5; ++tag) ASSERT_EQ(OX_OK, Put(store, tag, Filled(tag, uint8_t(tag))));
  uint32_t tag = 0;
  ASSERT_TRUE(store.First(&tag));
  ASSERT_TRUE(store.Next(&tag));
  ASSERT_EQ(2u, tag);
  // The later records move down by the 7 bytes of record 1, and the cursor has to move with them
  // for Next to find tag 3.
  ASSERT_EQ(OX_OK, store.Put(1, nullptr, 0));  // a record before the cursor
  ASSERT_TRUE(store.Next(&tag));
  EXPECT_EQ(3u, tag);
  // After this the cursor already stands on tag 4, so Next goes on to 5. A loop that deletes the
  // current record and then calls Next never gets to see the record behind it.
  ASSERT_EQ(OX_OK, store.Put(3, nullptr, 0));  // the record under the cursor
  ASSERT_TRUE(store.Next(&tag));
  EXPECT_EQ(5u, tag) << "the cursor stood on the removed record's successor";
  EXPECT_FALSE(store.Next(&tag));
}
