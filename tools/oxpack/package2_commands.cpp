// oxpack list, extract and embed for second-format containers.
#include <stdio.h>

#include "package/ox_package2_format.h"
#include "tools/oxpack/oxpack_commands.h"
#include "tools/oxpack/tool_platform.h"
#include "tools/oxpack/tool_text.h"

namespace {

// Two lower-case digits per byte, high half first: 0xA5 becomes "a5".
std::string Hex(const uint8_t* bytes, size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 15]);
  }
  return text;
}

// A file's share of the stored bytes of the blocks it lies in: in a solid
// block the bytes of one file are not stored apart from the others'.
uint64_t StoredShare(const OxPackage2Reader& reader, const OxPackage2Entry& entry) {
  // Example: a file at offset 100 with 200 bytes covers 100 to 300. A block of 200 bytes at 0,
  // stored in 50, adds 100 * 50 / 200 = 25; the next block of 400 bytes, stored in 100, adds 100 *
  // 100 / 400 = 25. The share is 50.
  double share = 0;
  const uint64_t begin = entry.streamOffset, end = entry.streamOffset + entry.size;
  for (const OxPackage2Block& block : reader.Blocks()) {
    const uint64_t blockEnd = block.streamStart + block.originalSize;
    // Ends are exclusive, so a block that merely touches the file's range is skipped.
    if (blockEnd <= begin || block.streamStart >= end) continue;
    const uint64_t from = begin > block.streamStart ? begin : block.streamStart;
    const uint64_t to = end < blockEnd ? end : blockEnd;
    share += double(to - from) * double(block.storedSize) / double(block.originalSize);
  }
  // Rounded to the nearest byte for each file, so the shares of a listing need not add up exactly
  // to its stored total.
  return uint64_t(share + 0.5);
}

}  // namespace

// Prints the error itself, so callers only have to return. The hasher belongs to the caller, who
// may need it again after opening, as the extraction does.
bool OxpackOpenPackage2(const std::string& path, const uint8_t* container, uint64_t length, OxSha256& hasher,
                        OxPackage2Reader* reader) {
  OxPackage2Problem problem;
  if (reader->Open(container, length, hasher, &problem) == OxPackage2Status::kOk) return true;
  // Entries count from 0 in the problem but from 1 in the message; a negative number means that no
  // single entry is to blame.
  std::string where = problem.entry >= 0 ? " (entry " + std::to_string(problem.entry + 1) + ")" : "";
  OxpackError(path + ": a damaged package" + where + ": " + OxDescribePackage2Problem(problem));
  return false;
}

// Opening the container is the whole check; the reader is thrown away afterwards.
bool OxpackCheckPackage2(const std::string& path, const uint8_t* container, uint64_t length) {
  std::unique_ptr<OxSha256> hasher = OxToolNewSha256();
  OxPackage2Reader reader;
  return OxpackOpenPackage2(path, container, length, *hasher, &reader);
}

// Collects the listing in one string and prints it at the end, so a container that fails to open
// produces no lines on stdout.
int OxpackListPackage2(const std::string& path, const uint8_t* container, uint64_t length, bool longForm) {
  std::unique_ptr<OxSha256> hasher = OxToolNewSha256();
  OxPackage2Reader reader;
  if (!OxpackOpenPackage2(path, container, length, *hasher, &reader)) return OXPACK_FAILED;
  std::string text;
  for (const OxPackage2Entry& entry : reader.Entries()) {
    text += entry.directory ? "D\t" : "F\t";
    text += std::to_string(entry.streamOffset) + "\t" + std::to_string(entry.size) + "\t";
    if (longForm) {
      // Directories get 0 and "-" in these two columns, so each entry of the long form has six
      // fields and the path stays last.
      text += std::to_string(entry.directory ? 0 : StoredShare(reader, entry)) + "\t";
      text += (entry.directory ? std::string("-") : Hex(entry.sha256, OX_SHA256_SIZE)) + "\t";
    }
    text += OxUtf16ToUtf8(entry.path) + "\n";
  }
  if (longForm) {
    // The closing summary starts with "#", which sets it apart from the D and F lines for a script
    // that reads them.
    uint64_t stored = 0;
    for (const OxPackage2Block& block : reader.Blocks()) stored += block.storedSize;
    text += "# format 2, " + std::to_string(reader.Entries().size()) + " entries, " +
            std::to_string(reader.Blocks().size()) + " blocks, " + std::to_string(reader.PayloadSize()) +
            " bytes in files, " + std::to_string(stored) + " stored, window 2^" +
            std::to_string(reader.WindowLog()) + "\n";
  }
  OxToolPrint(text);
  // Flushing here brings out write errors, such as a full disk, while they can still change the
  // exit code.
  return fflush(stdout) == 0 ? OXPACK_OK : OXPACK_FAILED;
}

// Nothing is written until the container has opened and OxpackReadyToExtract has accepted its
// entries and the target; the writing then uses the same reader and hasher.
int OxpackExtractPackage2(const std::string& path, const uint8_t* container, uint64_t length,
                          const std::string& target) {
  std::unique_ptr<OxSha256> hasher = OxToolNewSha256();
  OxPackage2Reader reader;
  if (!OxpackOpenPackage2(path, container, length, *hasher, &reader)) return OXPACK_FAILED;
  if (!OxpackReadyToExtract(path, reader.Entries(), target)) return OXPACK_FAILED;
  return OxpackWritePackage2(path, reader, *hasher, target) ? OXPACK_OK : OXPACK_FAILED;
}
