// Resources of a PE image, read and rewritten without the platform: the
// packer must embed a package into the stub on Linux too. Byte-level only.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

class OxPeOutput;

// Supplies the bytes of the resource to embed, streamed after the rest.
class OxPeDataSource {
 public:
  virtual ~OxPeDataSource() = default;
  // Writes exactly the announced number of bytes to out; false with
  // *error set.
  virtual bool Stream(OxPeOutput& out, std::string* error) = 0;
};

// Where the new image goes: written front to back, then patched in place.
class OxPeOutput {
 public:
  virtual ~OxPeOutput() = default;
  virtual bool Write(const void* bytes, size_t length) = 0;
  virtual bool Patch(uint64_t offset, const void* bytes, size_t length) = 0;
};

// Where resource (type, name), numeric identifiers, lies in the file: the
// first language found. False with *error when the file is no PE image, has
// no such resource, or its resource data lies outside the file.
bool OxPeFindResource(const std::string& image, uint16_t type, uint16_t name, uint64_t* offset,
                      uint32_t* size, std::string* error);

// Writes a copy of the image whose resource (type, name) holds the size
// bytes of data (replacing every language of it that was there, under the
// first language it had, or neutral), every other resource kept as it was.
// A signature of the stub is dropped (it could not stay valid) and
// *droppedSignature says so; the checksum is recomputed.
bool OxPeEmbedResource(const std::string& image, uint16_t type, uint16_t name, uint64_t size,
                       OxPeDataSource& data, OxPeOutput& out, bool* droppedSignature, std::string* error);
