#include "tools/oxpack/pe_resources.h"

#include <algorithm>

#include "tools/oxpack/pe_image.h"
#include "tools/oxpack/pe_resource_tree.h"
#include "tools/oxpack/pe_section_plan.h"

using namespace oxpe;

namespace {

// Forwards the bytes and keeps the PE checksum of everything written.
class ChecksumOutput : public OxPeOutput {
 public:
  explicit ChecksumOutput(OxPeOutput& inner) : inner_(inner) {}
  bool Write(const void* bytes, size_t length) override {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length; ++i) {
      if (!odd_) {
        low_ = p[i];
        odd_ = true;
        continue;
      }
      Add(uint32_t(low_) | uint32_t(p[i]) << 8);
      odd_ = false;
    }
    written_ += length;
    return inner_.Write(bytes, length);
  }
  bool Patch(uint64_t offset, const void* bytes, size_t length) override {
    return inner_.Patch(offset, bytes, length);
  }
  uint64_t Written() const { return written_; }
  // The checksum field itself was written as zero, as the sum requires.
  uint32_t Checksum() const {
    uint32_t sum = sum_;
    if (odd_) {
      sum += low_;
      sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return uint32_t((sum & 0xFFFF) + written_);
  }

 private:
  void Add(uint32_t word) {
    sum_ += word;
    sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
  }

  OxPeOutput& inner_;
  uint32_t sum_ = 0;
  uint8_t low_ = 0;
  bool odd_ = false;
  uint64_t written_ = 0;
};

bool WriteZeros(OxPeOutput& out, uint64_t count) {
  static const char zeros[4096] = {};
  while (count) {
    size_t chunk = count < sizeof(zeros) ? size_t(count) : sizeof(zeros);
    if (!out.Write(zeros, chunk)) return false;
    count -= chunk;
  }
  return true;
}

}  // namespace

bool OxPeFindResource(const std::string& image, uint16_t type, uint16_t name, uint64_t* offset,
                      uint32_t* size, std::string* error) {
  Image parsed;
  std::vector<Type> types;
  int section = -1;
  if (!ParseImage(image, &parsed, error) || !LoadTree(image, parsed, &types, &section, error)) return false;
  for (const Type& t : types) {
    if (t.key.named || t.key.id != type) continue;
    for (const Name& n : t.names) {
      if (n.key.named || n.key.id != name || n.leaves.empty()) continue;
      *offset = n.leaves.front().fileOffset;
      *size = uint32_t(n.leaves.front().data.size());
      return true;
    }
  }
  *error = "the file carries no resource of type " + std::to_string(type) + ", name " + std::to_string(name);
  return false;
}

bool OxPeEmbedResource(const std::string& b, uint16_t type, uint16_t name, uint64_t size,
                       OxPeDataSource& data, OxPeOutput& rawOut, bool* droppedSignature, std::string* error) {
  Image image;
  std::vector<Type> types;
  int rsrc = -1;
  if (!ParseImage(b, &image, error) || !LoadTree(b, image, &types, &rsrc, error)) return false;
  if (size > 0xFFFFFFFFull) {
    *error = "the data is too large for a resource";
    return false;
  }
  InsertExternal(types, type, name, size);

  SectionPlan plan;
  if (!PlanSections(b, image, rsrc, &plan, error)) return false;
  std::string head;
  uint64_t resourceLength = 0;
  LayoutTree(types, plan.resource.virtualAddress, &head, &resourceLength);
  if (!PlaceSections(image, resourceLength, &plan, error)) return false;
  const std::string trailing = TrailingData(b, image, plan.sectionsEnd, droppedSignature);
  const Section& last = plan.sections.back();
  const uint64_t trailingAt = uint64_t(last.rawPointer) + last.rawSize;
  std::string prefix;
  if (!NewPrefix(b, image, plan, rsrc, resourceLength, trailingAt, trailing.size(), &prefix, error))
    return false;

  ChecksumOutput out(rawOut);
  auto failed = [&]() {
    *error = "writing the installer failed (is the disk full?)";
    return false;
  };
  if (!out.Write(prefix.data(), prefix.size()) || !out.Write(head.data(), head.size())) return failed();
  uint64_t before = out.Written();
  if (!data.Stream(out, error)) return false;
  if (out.Written() - before != size) {
    *error = "the data changed size while it was embedded";
    return false;
  }
  if (!WriteZeros(out, plan.resource.rawSize - resourceLength)) return failed();
  for (int index : plan.moved) {
    const Section& s = image.sections[index];
    if (s.rawSize && !out.Write(b.data() + s.rawPointer, s.rawSize)) return failed();
  }
  if (!out.Write(trailing.data(), trailing.size())) return failed();
  uint8_t checksum[4];
  uint32_t value = out.Checksum();
  for (int i = 0; i < 4; ++i) checksum[i] = uint8_t(value >> (8 * i));
  if (!out.Patch(image.optionalOffset + 64, checksum, 4)) return failed();
  return true;
}
