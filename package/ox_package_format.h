// The package container: a tree of directories and files stored depth-first,
// read backwards from its last byte. This is the byte-level reader shared by
// the engine, the packer and the fuzzer; it never includes windows.h. Names
// reach it as bytes and leave it as UTF-16 through a decoder the caller picks
// (the engine decodes with the thread's ANSI code page).
//
// Every read stays inside the container range: the readers check each field
// against the bytes before the cursor, and the listing checks each record's
// bytes and each directory's list against the directory that holds it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

constexpr uint8_t OX_PACKAGE_DIRECTORY_FLAG = 0x80;
// A stored nameLength is always below this.
constexpr uint32_t OX_PACKAGE_NAME_LIMIT = 260;
// The text that closes the container, read by the name reader; it is
// preceded by nothing else and followed by its length (21).
constexpr char OX_PACKAGE_SIGNATURE[] = "This is a file list .";
constexpr uint32_t OX_PACKAGE_SIGNATURE_LENGTH = sizeof(OX_PACKAGE_SIGNATURE) - 1;
// Bytes of a record besides its name: offset, size, flags, nameLength.
constexpr uint32_t OX_PACKAGE_RECORD_FIXED = 13;
// base and count close every file list.
constexpr uint32_t OX_PACKAGE_LIST_TAIL = 8;
// Deeper trees than this are taken as damaged: a Windows path of 260 units
// cannot hold more levels anyway.
constexpr uint32_t OX_PACKAGE_MAX_DEPTH = 128;

// Turns the bytes of a stored name into UTF-16.
class OxNameDecoder {
 public:
  virtual ~OxNameDecoder() = default;
  // length may be 0 (an empty name). False when the bytes are not text.
  virtual bool Decode(const uint8_t* bytes, uint32_t length, std::u16string* text) const = 0;
};

// Bytes 0..127 as themselves; anything else fails. Serves tests and tools
// that only need the structure.
class OxAsciiNameDecoder : public OxNameDecoder {
 public:
  bool Decode(const uint8_t* bytes, uint32_t length, std::u16string* text) const override;
};

// One record of a file list as stored: offset still relative to the list's
// base.
struct OxPackageRecord {
  std::u16string name;
  uint32_t size = 0;
  uint32_t offset = 0;
  uint8_t flags = 0;
};

// The cursor counts the container bytes before the read position; each field
// read moves it back by the field's width first.
//
// Reads nameLength and the name before it. False for a cursor of 3 or less,
// a length of 260 or more or longer than the bytes before it, or bytes the
// decoder refuses.
bool OxReadNameBytes(const uint8_t* container, uint32_t* cursor, const OxNameDecoder& decoder,
                     std::u16string* name);

// Reads the file list that ends at the cursor: count, base, then count
// records, the last stored first. records is emptied first. A record that
// would begin below floor fails the list at once (the listing passes the
// start of the directory's block, so a damaged count costs no more than the
// block's own bytes).
bool OxReadFileListBytes(const uint8_t* container, uint32_t* cursor, const OxNameDecoder& decoder,
                         uint32_t* base, std::vector<OxPackageRecord>* records, uint32_t floor = 0);

// Checks the length, the signature and its text, and reads the root list.
// rootListStart receives the position of the root list's first record.
bool OxOpenContainer(const uint8_t* container, uint32_t length, const OxNameDecoder& decoder, uint32_t* base,
                     std::vector<OxPackageRecord>* records, uint32_t* rootListStart);

// One listed element: a file, or an empty directory (path ending with a
// backslash). A value: copies copy both texts and the numbers.
class CFileInfo {
 public:
  CFileInfo() = default;
  CFileInfo(const CFileInfo&) = default;
  CFileInfo(CFileInfo&&) = default;
  CFileInfo& operator=(const CFileInfo&) = default;
  CFileInfo& operator=(CFileInfo&&) = default;
  virtual ~CFileInfo() = default;

  std::u16string name;  // the element's own name as stored
  std::u16string path;  // its path in the package: \Dir\Sub\file, file, \Dir\Empty\ ...
  uint32_t size = 0xFFFFFFFFu;
  uint32_t offset = 0xFFFFFFFFu;  // absolute, from the container's first byte
  uint8_t flags = 0;              // 0x80 directory, 0x00 file
  // False when a name on the way to this entry may not be a Windows file
  // name: extraction refuses such an entry. Kept apart from the path
  // because a name holding a backslash would look like two safe names there.
  bool safeNames = true;
};

// Flattens the directory tree in the engine's order: root records from the
// last stored to the first, each directory depth-first the same way.
class OxPackageLister {
 public:
  OxPackageLister(const uint8_t* container, uint32_t length, const OxNameDecoder& decoder);

  // The whole container. False when the container cannot be opened or any
  // list in it is damaged; then nothing is appended.
  bool ListAll(std::vector<CFileInfo>* entries) const;

  // One directory given by its entry (absolute offset, size of its block).
  // Its block must lie inside the container. False when a list below it is
  // damaged; what was appended before stays.
  bool ListDirectory(const std::u16string& parentPath, const CFileInfo& directory,
                     std::vector<CFileInfo>* entries) const;

 private:
  // [regionStart, regionEnd) is the content part of the list that holds
  // the directory: its block must lie inside it.
  bool ListDirectoryIn(const std::u16string& parentPath, const CFileInfo& directory, uint32_t regionStart,
                       uint32_t regionEnd, uint32_t depth, std::vector<CFileInfo>* entries) const;
  bool AppendRecords(const std::u16string& directoryPath, bool atRoot, bool parentSafe, uint32_t base,
                     uint32_t listStart, uint32_t depth, const std::vector<OxPackageRecord>& records,
                     std::vector<CFileInfo>* entries) const;

  const uint8_t* container_;
  uint32_t length_;
  const OxNameDecoder& decoder_;
};

// True when the record's bytes [base + offset, base + offset + size) lie in
// [regionStart, regionEnd); computed without wrapping.
bool OxRecordInside(uint32_t base, uint32_t offset, uint32_t size, uint32_t regionStart, uint32_t regionEnd);

// A name Windows takes as a plain file name in the folder it is written to:
// not empty, not . or .., none of < > : " / \ | ? * or a control character,
// no dot or blank at its end, not a device name (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, with or without an extension).
bool OxIsSafeEntryName(const std::u16string& name);

// Every name of a listed path is safe. The leading backslash of a directory
// path and the trailing one of an empty directory belong to the path's form,
// not to a name.
bool OxIsSafeEntryPath(const std::u16string& path);
