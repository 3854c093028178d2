#include "package/ox_package_writer.h"

#include "package/ox_package_format.h"

namespace {

constexpr uint64_t kFormatLimit = 0xFFFFFFFFull;

// Saturates instead of wrapping, so an oversized tree is always seen as one.
uint64_t AddCapped(uint64_t a, uint64_t b) {
  return (a > kFormatLimit || b > kFormatLimit) ? kFormatLimit + 1 : a + b;
}

uint64_t ListLength(const std::vector<OxPackItem>& children) {
  uint64_t length = OX_PACKAGE_LIST_TAIL;
  for (const OxPackItem& child : children)
    length = AddCapped(length, OX_PACKAGE_RECORD_FIXED + child.name.size());
  return length;
}

uint64_t BlockLength(const OxPackItem& item);

uint64_t ContentLength(const std::vector<OxPackItem>& children) {
  uint64_t length = 0;
  for (const OxPackItem& child : children) length = AddCapped(length, BlockLength(child));
  return length;
}

uint64_t BlockLength(const OxPackItem& item) {
  if (!item.directory) return item.size;
  return AddCapped(ContentLength(item.children), ListLength(item.children));
}

bool CheckNames(const std::vector<OxPackItem>& children, uint32_t depth, std::string* error) {
  for (const OxPackItem& child : children) {
    if (child.name.size() >= OX_PACKAGE_NAME_LIMIT) {
      *error = child.display + ": the name is " + std::to_string(child.name.size()) +
               " bytes long; a package name must be shorter than 260 bytes";
      return false;
    }
    if (!child.directory) continue;
    if (depth + 1 > OX_PACKAGE_MAX_DEPTH) {
      *error = child.display + ": directories are nested more than " + std::to_string(OX_PACKAGE_MAX_DEPTH) +
               " deep";
      return false;
    }
    if (!CheckNames(child.children, depth + 1, error)) return false;
  }
  return true;
}

class Writer {
 public:
  Writer(OxPackContent& content, OxPackSink& sink, std::string* error)
      : content_(content), sink_(sink), error_(error) {}

  // Writes the children and their list; base is the block's first byte.
  bool WriteDirectory(const std::vector<OxPackItem>& children, uint32_t base) {
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> sizes;
    for (const OxPackItem& child : children) {
      uint32_t start = position_;
      if (child.directory) {
        if (!WriteDirectory(child.children, start)) return false;
      } else {
        CountingSink counting(sink_);
        if (!content_.Copy(child, counting, error_)) return false;
        if (counting.written != child.size) {
          *error_ = child.display + ": the file changed size while it was packed";
          return false;
        }
        position_ += uint32_t(child.size);
      }
      offsets.push_back(start - base);
      sizes.push_back(position_ - start);
    }
    for (size_t i = 0; i < children.size(); ++i) {
      const OxPackItem& child = children[i];
      uint8_t flags = child.directory ? OX_PACKAGE_DIRECTORY_FLAG : 0;
      if (!PutU32(offsets[i]) || !PutU32(sizes[i]) || !Put(&flags, 1) ||
          !Put(child.name.data(), child.name.size()) || !PutU32(uint32_t(child.name.size())))
        return false;
    }
    return PutU32(base) && PutU32(uint32_t(children.size()));
  }

  bool Put(const void* bytes, size_t length) {
    if (length == 0) return true;
    if (!sink_.Write(bytes, length)) {
      *error_ = "writing the package failed";
      return false;
    }
    position_ += uint32_t(length);
    return true;
  }

  bool PutU32(uint32_t value) {
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return Put(bytes, 4);
  }

 private:
  struct CountingSink : OxPackSink {
    explicit CountingSink(OxPackSink& inner) : inner(inner) {}
    bool Write(const void* bytes, size_t length) override {
      written += length;
      return inner.Write(bytes, length);
    }
    OxPackSink& inner;
    uint64_t written = 0;
  };

  OxPackContent& content_;
  OxPackSink& sink_;
  std::string* error_;
  uint32_t position_ = 0;
};

}  // namespace

uint64_t OxPackageLength(const std::vector<OxPackItem>& root) {
  uint64_t length = AddCapped(ContentLength(root), ListLength(root));
  return AddCapped(length, 4 + OX_PACKAGE_SIGNATURE_LENGTH);
}

bool OxWritePackage(const std::vector<OxPackItem>& root, OxPackContent& content, OxPackSink& sink,
                    std::string* error) {
  if (!CheckNames(root, 0, error)) return false;
  if (OxPackageLength(root) > kFormatLimit) {
    *error = "the package would reach 4 GiB, beyond what its 32-bit offsets can address";
    return false;
  }
  Writer writer(content, sink, error);
  // The root list's base is 0 like any block that starts the container.
  return writer.WriteDirectory(root, 0) && writer.Put(OX_PACKAGE_SIGNATURE, OX_PACKAGE_SIGNATURE_LENGTH) &&
         writer.PutU32(OX_PACKAGE_SIGNATURE_LENGTH);
}

bool OxMemoryPackSink::Write(const void* bytes, size_t length) {
  this->bytes.append(static_cast<const char*>(bytes), length);
  return true;
}
