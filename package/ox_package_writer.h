// Writes a package container in one forward pass: each directory's children
// (file bytes, child blocks) first, then its file list, and at the end the
// root list and the signature. Byte-level, shared by the packer on every
// platform, so the same tree always gives the same bytes.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// One element of the tree to store. Children are stored in the order given.
struct OxPackItem {
  std::string name;  // the stored name bytes (already in the chosen code page)
  bool directory = false;
  uint64_t size = 0;  // a file's length
  std::vector<OxPackItem> children;
  std::string source;   // for the content source: where the file's bytes are
  std::string display;  // for messages: how the author knows this element
};

class OxPackSink {
 public:
  virtual ~OxPackSink() = default;
  virtual bool Write(const void* bytes, size_t length) = 0;
};

// Hands over the bytes of a file item.
class OxPackContent {
 public:
  virtual ~OxPackContent() = default;
  // Writes exactly file.size bytes to the sink; false with *error set
  // (including when the file no longer has that size).
  virtual bool Copy(const OxPackItem& file, OxPackSink& sink, std::string* error) = 0;
};

// The container's length for these root children, or more than 0xFFFFFFFF
// when it would not fit the format's 32-bit fields.
uint64_t OxPackageLength(const std::vector<OxPackItem>& root);

// Writes the container. Refuses (before writing anything) names of 260 bytes
// or more and trees whose container would reach 4 GiB; *error says which
// element and why.
bool OxWritePackage(const std::vector<OxPackItem>& root, OxPackContent& content, OxPackSink& sink,
                    std::string* error);

// A sink that keeps everything in memory.
class OxMemoryPackSink : public OxPackSink {
 public:
  bool Write(const void* bytes, size_t length) override;
  std::string bytes;
};
