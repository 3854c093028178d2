// The second-format reader under libFuzzer: the input is a package whose
// index hash is set right before it is read (a random input would otherwise
// stop at the hash), then opened and streamed whole and entry by entry.
#include <stdint.h>
#include <string.h>

#include <string>

#include "package/ox_package2_format.h"
#include "package/ox_sha256_openssl.h"

namespace {

// Drops the bytes; stops a package that declares more than the fuzzer can
// afford to decode (an honest but huge package is no defect).
class BoundedSink : public OxPackage2Sink {
 public:
  bool Begin(size_t, const OxPackage2Entry&) override { return true; }
  bool Write(const void*, size_t length) override {
    total_ += length;
    return total_ <= (uint64_t(64) << 20);
  }
  bool End(size_t, const OxPackage2Entry&, bool) override { return true; }

 private:
  uint64_t total_ = 0;
};

void FixIndexHash(std::string* bytes, OxSha256& hasher) {
  if (bytes->size() < OX_PACKAGE2_HEADER_SIZE + OX_PACKAGE2_FOOTER_SIZE) return;
  uint8_t* footer = reinterpret_cast<uint8_t*>(&(*bytes)[bytes->size() - OX_PACKAGE2_FOOTER_SIZE]);
  const uint64_t offset = OxGet64(footer), length = OxGet64(footer + 8);
  const uint64_t end = bytes->size() - OX_PACKAGE2_FOOTER_SIZE;
  if (offset > end || length > end - offset) return;
  OxSha256Of(hasher, bytes->data() + offset, size_t(length), footer + 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  OxOpensslSha256 hasher;
  FixIndexHash(&bytes, hasher);
  OxPackage2Reader reader;
  OxPackage2Problem problem;
  const uint8_t* start = reinterpret_cast<const uint8_t*>(bytes.data());
  if (reader.Open(start, bytes.size(), hasher, &problem) != OxPackage2Status::kOk) return 0;
  BoundedSink all;
  reader.StreamAll(all, hasher, &problem);
  for (size_t i = reader.Entries().size(); i-- > 0 && i + 4 > reader.Entries().size();) {
    BoundedSink one;
    reader.StreamEntry(i, one, hasher, &problem);
  }
  return 0;
}
