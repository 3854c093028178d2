#include "tools/oxpack/pe_image.h"

#include <string.h>

#include <algorithm>

namespace oxpe {

bool ParseImage(const std::string& b, Image* image, std::string* error) {
  if (!Inside(b, 0, 64) || b[0] != 'M' || b[1] != 'Z') {
    *error = "not a Windows executable (no MZ header)";
    return false;
  }
  image->peOffset = U32(b, 0x3C);
  if (!Inside(b, image->peOffset, 24) || b.compare(image->peOffset, 4, std::string("PE\0\0", 4)) != 0) {
    *error = "not a Windows executable (no PE header)";
    return false;
  }
  image->sectionCount = U16(b, image->peOffset + 6);
  uint16_t optionalSize = U16(b, image->peOffset + 20);
  image->optionalOffset = image->peOffset + 24;
  if (!Inside(b, image->optionalOffset, optionalSize) || optionalSize < 96) {
    *error = "the PE optional header is damaged";
    return false;
  }
  uint16_t magic = U16(b, image->optionalOffset);
  uint32_t directoriesAt;
  if (magic == 0x10B)
    directoriesAt = 96;
  else if (magic == 0x20B)
    directoriesAt = 112;
  else {
    *error = "unknown PE optional header kind";
    return false;
  }
  image->sectionAlignment = U32(b, image->optionalOffset + 32);
  image->fileAlignment = U32(b, image->optionalOffset + 36);
  image->sizeOfHeaders = U32(b, image->optionalOffset + 60);
  image->directoryCount = U32(b, image->optionalOffset + directoriesAt - 4);
  image->directoryOffset = image->optionalOffset + directoriesAt;
  if (directoriesAt + uint64_t(image->directoryCount) * 8 > optionalSize || image->fileAlignment == 0 ||
      image->sectionAlignment == 0) {
    *error = "the PE optional header is damaged";
    return false;
  }
  image->sectionTableOffset = image->optionalOffset + optionalSize;
  if (!Inside(b, image->sectionTableOffset, uint64_t(image->sectionCount) * kSectionHeaderSize)) {
    *error = "the PE section table is damaged";
    return false;
  }
  for (uint16_t i = 0; i < image->sectionCount; ++i) {
    uint64_t at = image->sectionTableOffset + uint64_t(i) * kSectionHeaderSize;
    Section s;
    memcpy(s.name, b.data() + at, 8);
    s.virtualSize = U32(b, at + 8);
    s.virtualAddress = U32(b, at + 12);
    s.rawSize = U32(b, at + 16);
    s.rawPointer = U32(b, at + 20);
    s.rest = b.substr(at + 24, 16);
    if (s.rawSize && !Inside(b, s.rawPointer, s.rawSize)) {
      *error = "a PE section lies outside the file";
      return false;
    }
    image->sections.push_back(s);
  }
  return true;
}

uint32_t DirectoryRva(const std::string& b, const Image& image, uint32_t index) {
  return index < image.directoryCount ? U32(b, image.directoryOffset + index * 8) : 0;
}
uint32_t DirectorySize(const std::string& b, const Image& image, uint32_t index) {
  return index < image.directoryCount ? U32(b, image.directoryOffset + index * 8 + 4) : 0;
}

int SectionOfRva(const Image& image, uint32_t rva) {
  for (size_t i = 0; i < image.sections.size(); ++i) {
    const Section& s = image.sections[i];
    uint32_t span = std::max(s.virtualSize, s.rawSize);
    if (rva >= s.virtualAddress && rva - s.virtualAddress < span) return int(i);
  }
  return -1;
}

bool FileOffsetOf(const std::string& b, const Image& image, uint32_t rva, uint32_t length, uint64_t* offset) {
  int index = SectionOfRva(image, rva);
  if (index < 0) return false;
  const Section& s = image.sections[index];
  uint64_t within = rva - s.virtualAddress;
  if (within > s.rawSize || length > s.rawSize - within) return false;
  *offset = s.rawPointer + within;
  return Inside(b, *offset, length);
}

void PutSection(std::string& headers, uint64_t at, const Section& s) {
  memcpy(&headers[at], s.name, 8);
  Put32(headers, at + 8, s.virtualSize);
  Put32(headers, at + 12, s.virtualAddress);
  Put32(headers, at + 16, s.rawSize);
  Put32(headers, at + 20, s.rawPointer);
  memcpy(&headers[at + 24], s.rest.data(), 16);
}

}  // namespace oxpe
