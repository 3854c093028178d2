// The parts of a PE image the packer reads and rewrites: headers, the data
// directory and the section table, with the little-endian field helpers the
// resource tree and the section plan share. Byte-level only.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace oxpe {

constexpr uint32_t kDirResource = 2;
constexpr uint32_t kDirSecurity = 4;
constexpr uint32_t kDirBaseReloc = 5;
constexpr uint32_t kSectionHeaderSize = 40;

inline uint16_t U16(const std::string& b, uint64_t at) {
  return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
inline uint32_t U32(const std::string& b, uint64_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
inline void Put16(std::string& b, uint64_t at, uint16_t v) {
  b[at] = char(v);
  b[at + 1] = char(v >> 8);
}
inline void Put32(std::string& b, uint64_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
}
inline void Append16(std::string& b, uint16_t v) {
  b.push_back(char(v));
  b.push_back(char(v >> 8));
}
inline void Append32(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(char(v >> (8 * i)));
}
inline uint64_t AlignUp(uint64_t value, uint32_t alignment) {
  return alignment ? (value + alignment - 1) / alignment * alignment : value;
}
inline bool Inside(const std::string& b, uint64_t at, uint64_t length) {
  return at <= b.size() && length <= b.size() - at;
}

struct Section {
  char name[8];
  uint32_t virtualSize;
  uint32_t virtualAddress;
  uint32_t rawSize;
  uint32_t rawPointer;
  std::string rest;  // relocation and line-number fields, characteristics
};

struct Image {
  uint64_t peOffset = 0;
  uint64_t optionalOffset = 0;
  uint64_t sectionTableOffset = 0;
  uint16_t sectionCount = 0;
  uint32_t sectionAlignment = 0;
  uint32_t fileAlignment = 0;
  uint32_t sizeOfHeaders = 0;
  uint64_t directoryOffset = 0;  // of the data directory array
  uint32_t directoryCount = 0;
  std::vector<Section> sections;
};

// Reads the headers and the section table; false with *error for a file that
// is no PE image or whose headers or sections lie outside it.
bool ParseImage(const std::string& b, Image* image, std::string* error);

// The data directory's entry index (0 when the image has no such entry).
uint32_t DirectoryRva(const std::string& b, const Image& image, uint32_t index);
uint32_t DirectorySize(const std::string& b, const Image& image, uint32_t index);

// The index of the section that holds rva, or -1.
int SectionOfRva(const Image& image, uint32_t rva);

// File offset of length bytes at rva, when they are all stored in the file.
bool FileOffsetOf(const std::string& b, const Image& image, uint32_t rva, uint32_t length, uint64_t* offset);

// Writes the section's header at offset at of headers.
void PutSection(std::string& headers, uint64_t at, const Section& s);

}  // namespace oxpe
