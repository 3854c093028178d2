// Builds containers for tests: through the packer's writer, or by hand where
// a test needs bytes the writer would never produce.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "package/ox_package_writer.h"

namespace oxpkgtest {

// A file item whose bytes are the given text.
inline OxPackItem File(const std::string& name, const std::string& bytes) {
  OxPackItem item;
  item.name = name;
  item.size = bytes.size();
  item.source = bytes;
  item.display = name;
  return item;
}

inline OxPackItem Dir(const std::string& name, std::vector<OxPackItem> children = {}) {
  OxPackItem item;
  item.name = name;
  item.directory = true;
  item.children = std::move(children);
  item.display = name;
  return item;
}

// The item's source is its content.
class InlineContent : public OxPackContent {
 public:
  bool Copy(const OxPackItem& file, OxPackSink& sink, std::string*) override {
    return sink.Write(file.source.data(), file.source.size());
  }
};

inline std::string Pack(const std::vector<OxPackItem>& root) {
  InlineContent content;
  OxMemoryPackSink sink;
  std::string error;
  if (!OxWritePackage(root, content, sink, &error)) return std::string();
  return sink.bytes;
}

inline void PutU32(std::string* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes->push_back(char(value >> (8 * i)));
}

inline void SetU32(std::string* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = char(value >> (8 * i));
}

inline uint32_t GetU32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | uint8_t(bytes[at + i]);
  return value;
}

inline void PutRecord(std::string* bytes, uint32_t offset, uint32_t size, uint8_t flags,
                      const std::string& name) {
  PutU32(bytes, offset);
  PutU32(bytes, size);
  bytes->push_back(char(flags));
  *bytes += name;
  PutU32(bytes, uint32_t(name.size()));
}

inline void PutSignature(std::string* bytes) {
  *bytes += "This is a file list .";
  PutU32(bytes, 21);
}

// A root list of the given raw records (already laid out) closed by base 0,
// count and the signature.
inline std::string RootOnly(const std::string& records, uint32_t count, const std::string& content = "") {
  std::string bytes = content + records;
  PutU32(&bytes, 0);
  PutU32(&bytes, count);
  PutSignature(&bytes);
  return bytes;
}

inline const uint8_t* Bytes(const std::string& bytes) {
  return reinterpret_cast<const uint8_t*>(bytes.data());
}

}  // namespace oxpkgtest
