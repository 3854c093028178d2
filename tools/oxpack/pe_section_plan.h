// Where the new resource section goes in the rewritten image, and the
// stub's bytes in front of it with the headers for the new layout.
// Byte-level only.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/oxpack/pe_image.h"

namespace oxpe {

// Where the new resource section goes, and what moves behind it.
//
// When the old resource section is followed only by sections that may move
// (the base relocations), the new one takes its place and those follow it.
// Otherwise the new one is appended as a further section and the old one
// stays behind, unused, under the name .oldrsrc.
struct SectionPlan {
  std::vector<Section> sections;  // the new section table
  std::vector<int> moved;         // old indices of the sections behind the new one
  bool inPlace = false;           // the new section replaces the old one
  Section resource{};
  uint64_t sectionsEnd = 0;  // where the stub's section data ends
  uint64_t keptEnd = 0;      // the stub's bytes kept in front of the new section
  uint64_t prefixEnd = 0;    // keptEnd and zeros up to the new section's page
  uint32_t relocShift = 0;
  uint64_t imageSize = 0;
};

// The new section table up to the new resource section (rsrc: the index of
// the old one, or -1) and where the new one starts. False with *error for a
// stub whose sections cannot be rearranged.
bool PlanSections(const std::string& b, const Image& image, int rsrc, SectionPlan* plan, std::string* error);

// Gives the new section its size and puts the moved sections behind it.

bool PlaceSections(const Image& image, uint64_t resourceLength, SectionPlan* plan, std::string* error);

// What follows the sections in the stub: a signature is dropped (it could
// not stay valid), other trailing data (a symbol table) is kept.

std::string TrailingData(const std::string& b, const Image& image, uint64_t sectionsEnd,
                         bool* droppedSignature);

// The stub's bytes in front of the new section, with the headers rewritten
// for the new layout (checksum zero until the end).

bool NewPrefix(const std::string& b, const Image& image, const SectionPlan& plan, int rsrc,
               uint64_t resourceLength, uint64_t trailingAt, uint64_t trailingLength, std::string* prefix,
               std::string* error);

}  // namespace oxpe
