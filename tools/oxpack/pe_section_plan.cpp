#include "tools/oxpack/pe_section_plan.h"

#include <string.h>

#include <algorithm>

namespace oxpe {

namespace {

constexpr uint32_t kInitializedData = 0x00000040u;
constexpr uint32_t kMemRead = 0x40000000u;
// The new section starts on a page of the file: a loader that maps image
// sections straight from the file (Wine does so only for sections whose file
// offset is page-aligned, and reads the others into private memory) then
// serves the package from the file's pages instead of a private copy.
constexpr uint32_t kFilePage = 0x1000;

// A section that only holds the base relocations can move: nothing refers to
// its addresses but the relocation directory itself.
bool IsMovable(const std::string& b, const Image& image, int index) {
  const Section& s = image.sections[index];
  uint32_t relocRva = DirectoryRva(b, image, kDirBaseReloc);
  if (relocRva != s.virtualAddress) return false;
  for (uint32_t d = 0; d < image.directoryCount; ++d) {
    if (d == kDirBaseReloc || d == kDirSecurity) continue;
    uint32_t rva = DirectoryRva(b, image, d);
    if (rva && SectionOfRva(image, rva) == index) return false;
  }
  return true;
}

uint64_t VirtualEnd(const Section& s) {
  return uint64_t(s.virtualAddress) + std::max(s.virtualSize, s.rawSize);
}

}  // namespace

bool PlanSections(const std::string& b, const Image& image, int rsrc, SectionPlan* plan, std::string* error) {
  plan->sectionsEnd = image.sizeOfHeaders;
  for (const Section& s : image.sections)
    if (s.rawSize)
      plan->sectionsEnd = std::max<uint64_t>(plan->sectionsEnd, uint64_t(s.rawPointer) + s.rawSize);
  bool inPlace = rsrc >= 0;
  for (int i = rsrc + 1; inPlace && i < int(image.sections.size()); ++i) inPlace = IsMovable(b, image, i);
  // The grown section must not run into a section that stays where it is.
  for (int i = 0; inPlace && i < rsrc; ++i)
    inPlace = VirtualEnd(image.sections[i]) <= image.sections[rsrc].virtualAddress;

  plan->sections = image.sections;
  plan->prefixEnd =
      inPlace ? image.sections[rsrc].rawPointer : AlignUp(plan->sectionsEnd, image.fileAlignment);
  size_t fixedCount = inPlace ? size_t(rsrc) : plan->sections.size();
  for (size_t i = 0; i < fixedCount; ++i) {
    const Section& s = image.sections[i];
    if (s.rawSize && uint64_t(s.rawPointer) + s.rawSize > plan->prefixEnd) {
      *error = "the stub's sections are laid out in an unusual order";
      return false;
    }
  }
  plan->keptEnd = plan->prefixEnd;
  plan->prefixEnd = AlignUp(plan->prefixEnd, std::max(kFilePage, image.fileAlignment));
  plan->inPlace = inPlace;
  if (inPlace) {
    plan->resource = image.sections[rsrc];
    for (size_t i = rsrc + 1; i < image.sections.size(); ++i) plan->moved.push_back(int(i));
    plan->sections.resize(rsrc);
    return true;
  }
  uint64_t headerEnd = image.sectionTableOffset + uint64_t(plan->sections.size() + 1) * kSectionHeaderSize;
  uint64_t firstRaw = plan->prefixEnd;
  for (const Section& s : plan->sections)
    if (s.rawSize) firstRaw = std::min<uint64_t>(firstRaw, s.rawPointer);
  if (headerEnd > image.sizeOfHeaders || headerEnd > firstRaw) {
    *error = "the stub has no room for another section header";
    return false;
  }
  if (rsrc >= 0) memcpy(plan->sections[rsrc].name, ".oldrsrc", 8);
  memcpy(plan->resource.name, ".rsrc\0\0\0", 8);
  plan->resource.rest.assign(16, '\0');
  Put32(plan->resource.rest, 12, kInitializedData | kMemRead);
  uint64_t virtualEnd = 0;
  for (const Section& s : plan->sections) virtualEnd = std::max(virtualEnd, VirtualEnd(s));
  plan->resource.virtualAddress = uint32_t(AlignUp(virtualEnd, image.sectionAlignment));
  return true;
}

bool PlaceSections(const Image& image, uint64_t resourceLength, SectionPlan* plan, std::string* error) {
  Section& resource = plan->resource;
  if (resource.virtualAddress + AlignUp(resourceLength + 1, image.sectionAlignment) > 0xFFFFFFFFull) {
    *error = "the installer would be too large for a Windows executable";
    return false;
  }
  resource.virtualSize = uint32_t(resourceLength);
  resource.rawPointer = uint32_t(plan->prefixEnd);
  // At least one byte of padding follows the data, so an installer never
  // ends with the last bytes of its package: a tool can tell the two apart.
  resource.rawSize = uint32_t(AlignUp(resourceLength + 1, image.fileAlignment));
  plan->sections.push_back(resource);
  uint64_t nextRaw = uint64_t(resource.rawPointer) + resource.rawSize;
  uint64_t nextVirtual = AlignUp(resource.virtualAddress + resourceLength, image.sectionAlignment);
  for (int index : plan->moved) {
    Section s = image.sections[index];
    plan->relocShift = uint32_t(nextVirtual) - s.virtualAddress;
    s.virtualAddress = uint32_t(nextVirtual);
    if (s.rawSize) {
      s.rawPointer = uint32_t(nextRaw);
      nextRaw += s.rawSize;
    }
    nextVirtual = AlignUp(VirtualEnd(s), image.sectionAlignment);
    plan->sections.push_back(s);
  }
  for (const Section& s : plan->sections) plan->imageSize = std::max(plan->imageSize, VirtualEnd(s));
  plan->imageSize = AlignUp(plan->imageSize, image.sectionAlignment);
  return true;
}

std::string TrailingData(const std::string& b, const Image& image, uint64_t sectionsEnd,
                         bool* droppedSignature) {
  uint32_t signatureAt = DirectoryRva(b, image, kDirSecurity);
  uint32_t signatureSize = DirectorySize(b, image, kDirSecurity);
  *droppedSignature = signatureAt != 0 && signatureSize != 0;
  uint64_t end = b.size();
  if (*droppedSignature && signatureAt >= sectionsEnd && uint64_t(signatureAt) + signatureSize >= b.size())
    end = signatureAt;
  return sectionsEnd < end ? b.substr(sectionsEnd, end - sectionsEnd) : std::string();
}

bool NewPrefix(const std::string& b, const Image& image, const SectionPlan& plan, int rsrc,
               uint64_t resourceLength, uint64_t trailingAt, uint64_t trailingLength, std::string* prefix,
               std::string* error) {
  *prefix = b.substr(0, std::min(plan.keptEnd, plan.sectionsEnd));
  prefix->resize(plan.prefixEnd, '\0');
  std::string& p = *prefix;
  Put16(p, image.peOffset + 6, uint16_t(plan.sections.size()));
  uint32_t symbols = U32(b, image.peOffset + 12);
  if (symbols >= plan.sectionsEnd && symbols < plan.sectionsEnd + trailingLength)
    Put32(p, image.peOffset + 12, uint32_t(symbols - plan.sectionsEnd + trailingAt));
  uint32_t initialized = U32(b, image.optionalOffset + 8);
  uint32_t oldResourceRaw = plan.inPlace ? image.sections[rsrc].rawSize : 0;
  Put32(p, image.optionalOffset + 8, initialized - oldResourceRaw + plan.resource.rawSize);
  Put32(p, image.optionalOffset + 56, uint32_t(plan.imageSize));
  Put32(p, image.optionalOffset + 64, 0);
  Put32(p, image.directoryOffset + kDirResource * 8, plan.resource.virtualAddress);
  Put32(p, image.directoryOffset + kDirResource * 8 + 4, uint32_t(resourceLength));
  if (image.directoryCount > kDirSecurity) {
    Put32(p, image.directoryOffset + kDirSecurity * 8, 0);
    Put32(p, image.directoryOffset + kDirSecurity * 8 + 4, 0);
  }
  if (!plan.moved.empty() && image.directoryCount > kDirBaseReloc) {
    uint32_t relocRva = DirectoryRva(b, image, kDirBaseReloc);
    Put32(p, image.directoryOffset + kDirBaseReloc * 8, relocRva + plan.relocShift);
  }
  for (size_t i = 0; i < plan.sections.size(); ++i) {
    uint64_t at = image.sectionTableOffset + i * kSectionHeaderSize;
    if (at + kSectionHeaderSize > p.size()) {
      *error = "the stub has no room for its section table";
      return false;
    }
    PutSection(p, at, plan.sections[i]);
  }
  return true;
}

}  // namespace oxpe
