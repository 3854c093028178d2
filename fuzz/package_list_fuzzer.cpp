// libFuzzer target for the container lister: whatever the bytes, listing
// stays inside them and grows at most linearly with them (every listed entry
// costs a stored record of at least 13 bytes), so no input can make the
// engine or oxpack list for ever or run out of memory.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "package/ox_package_format.h"

namespace {

class Latin1Decoder : public OxNameDecoder {
 public:
  bool Decode(const uint8_t* bytes, uint32_t length, std::u16string* text) const override {
    text->assign(bytes, bytes + length);
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  const uint32_t length = uint32_t(size);
  Latin1Decoder decoder;
  std::vector<CFileInfo> entries;
  OxPackageLister lister(data, length, decoder);
  if (!lister.ListAll(&entries)) return 0;
  if (entries.size() > length / OX_PACKAGE_RECORD_FIXED) __builtin_trap();
  for (const CFileInfo& entry : entries) {
    if (!OxRecordInside(0, entry.offset, entry.size, 0, length)) __builtin_trap();
  }
  return 0;
}
