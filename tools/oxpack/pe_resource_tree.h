// The resource tree of a PE image: read from the stub's resource section,
// changed in memory, and laid out anew for the new section. Byte-level only.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/oxpack/pe_image.h"

namespace oxpe {

struct Key {
  bool named = false;
  uint32_t id = 0;
  std::u16string name;
};
struct Leaf {
  uint32_t language = 0;
  uint32_t codePage = 0;
  std::string data;
  uint64_t fileOffset = 0;  // where the stub holds data
  bool external = false;
  uint64_t externalSize = 0;
};
struct Name {
  Key key;
  std::vector<Leaf> leaves;
};
struct Type {
  Key key;
  std::vector<Name> names;
};

// Reads the tree the resource directory points at; *section receives the
// index of the section that holds it (-1 and no types for an image without
// resources). False with *error for a damaged tree.
bool LoadTree(const std::string& b, const Image& image, std::vector<Type>* types, int* section,
              std::string* error);

// Puts the external datum in as (type, name), replacing every language of
// an earlier one under the first language it had (neutral for a new one).
void InsertExternal(std::vector<Type>& types, uint16_t type, uint16_t name, uint64_t size);

// Lays the tree out as the loader reads it: the root table, the type
// tables, the name tables, the data entries, the name strings, then the
// data, each datum 8-byte aligned. The external datum (the package) comes
// last, so that it can be streamed after everything else.
//
// Sorts types in place. head: the section's bytes up to the external datum;
// total: the section's length with it.
void LayoutTree(std::vector<Type>& types, uint32_t sectionRva, std::string* head, uint64_t* total);

}  // namespace oxpe
