// oxpack list and extract: what the engine sees in a container or installer.
#include <stdio.h>
#include <string.h>

#include "package/ox_package2_format.h"
#include "tools/oxpack/oxpack_commands.h"
#include "tools/oxpack/pe_resources.h"
#include "tools/oxpack/tool_platform.h"
#include "tools/oxpack/tool_text.h"

namespace {

bool EndsWithSignature(const std::string& bytes) {
  // The length 4 is spelled out because a std::string built from a bare literal stops at the first
  // zero byte, which would leave only \x15 of the four.
  const std::string tail = std::string(OX_PACKAGE_SIGNATURE) + std::string("\x15\0\0\0", 4);
  // The size test comes first: for a file shorter than the tail the subtraction would wrap around
  // and compare would throw.
  return bytes.size() >= tail.size() && bytes.compare(bytes.size() - tail.size(), tail.size(), tail) == 0;
}

// container points into bytes, so the two live and die together: changing bytes or copying a
// filled Loaded would leave the pointer aimed at the wrong buffer.
struct Loaded {
  std::string bytes;
  const uint8_t* container = nullptr;
  uint32_t length = 0;
};

bool LoadContainer(const std::string& path, Loaded* loaded) {
  if (!OxpackReadFile(path, &loaded->bytes)) return false;
  uint64_t offset = 0;
  if (!OxpackFindContainer(path, loaded->bytes, &offset, &loaded->length)) return false;
  loaded->container = reinterpret_cast<const uint8_t*>(loaded->bytes.data()) + offset;
  return true;
}

}  // namespace

bool OxpackReadFile(const std::string& path, std::string* bytes) {
  uint64_t size = 0;
  // A failed size query skips the open, so both failures end in the one message below.
  FILE* in = OxToolFileSize(path, &size) ? OxToolOpen(path, "rb") : nullptr;
  if (!in) {
    OxpackError(path + ": cannot open the file");
    return false;
  }
  bytes->assign(size_t(size), '\0');
  // An empty file counts as read without calling fread. A file that shrank since its size was
  // taken gives a short count and fails; one that grew is read up to the old size.
  bool ok = size == 0 || fread(&(*bytes)[0], 1, size_t(size), in) == size;
  fclose(in);
  if (!ok) OxpackError(path + ": reading the file failed");
  return ok;
}

bool OxpackFindContainer(const std::string& path, const std::string& bytes, uint64_t* offset,
                         uint32_t* length) {
  // A container may well begin with an executable's bytes (its first
  // stored file), so a file that ends with the signature is a container;
  // embed never lets an installer end that way.
  if (bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z' && !EndsWithSignature(bytes)) {
    std::string error;
    if (!OxPeFindResource(bytes, 256, 170, offset, length, &error)) {
      OxpackError(path + ": " + error);
      return false;
    }
    return true;
  }
  // This test keeps the cast below lossless: 4294967295 bytes still pass, while 4294967296 would
  // turn into a length of 0. From here on the whole file is the container, and whether it really
  // is a package is left to the code that parses it.
  if (OxpackTooLargeForPackage(bytes.size())) {
    OxpackError(path + ": too large for a package (4 GiB or more)");
    return false;
  }
  *offset = 0;
  *length = uint32_t(bytes.size());
  return true;
}

bool OxpackListContainer(const std::string& path, const uint8_t* container, uint32_t length,
                         uint32_t codePage, std::vector<CFileInfo>* entries) {
  OxToolNameDecoder decoder(codePage);
  if (!OxPackageLister(container, length, decoder).ListAll(entries)) {
    OxpackError(path + ": not a package, a damaged one, or names that code page " + std::to_string(codePage) +
                " cannot read");
    return false;
  }
  return true;
}

namespace {

// The step list and extract share: the code page asked for, the container
// found in FILE, and its listing. Answers an oxpack exit code.
int LoadAndList(const OxpackOptions& options, Loaded* loaded, std::vector<CFileInfo>* entries) {
  // Needs loaded already filled by LoadContainer and exactly one plain word, since Plain()[0] is
  // taken unchecked; both callers see to that first.
  uint32_t codePage = 0;
  if (!options.CodePage(OxToolDefaultCodePage(), &codePage)) return OXPACK_USAGE;
  const std::string& path = options.Plain()[0];
  if (!OxpackListContainer(path, loaded->container, loaded->length, codePage, entries)) return OXPACK_FAILED;
  return OXPACK_OK;
}

bool IsPackage2(const Loaded& loaded) { return OxIsPackage2(loaded.container, loaded.length); }

}  // namespace

int OxpackList(const std::vector<std::string>& words) {
  OxpackOptions options(words, {"codepage"}, "list", {"long"});
  if (!options.Ok()) return OXPACK_USAGE;
  if (options.Plain().size() != 1) {
    OxpackError("list: usage: oxpack list FILE [--long] [--codepage N]");
    return OXPACK_USAGE;
  }
  Loaded loaded;
  if (!LoadContainer(options.Plain()[0], &loaded)) return OXPACK_FAILED;
  // The second format branches off before LoadAndList, which parses only the first format's
  // listing, and no code page is handed on.
  if (IsPackage2(loaded))
    return OxpackListPackage2(options.Plain()[0], loaded.container, loaded.length, options.Has("long"));
  std::vector<CFileInfo> entries;
  // OXPACK_OK is 0, so the return is taken only for a failure or bad usage, and the code is passed
  // on as it is.
  if (int rc = LoadAndList(options, &loaded, &entries)) return rc;
  std::string text;
  for (const CFileInfo& entry : entries) {
    // A file of 20 bytes at offset 100 prints as F, 100, 20, path, separated by tabs; with --long
    // it is F, 100, 20, 20, -, path.
    text += (entry.flags & OX_PACKAGE_DIRECTORY_FLAG) ? "D\t" : "F\t";
    text += std::to_string(entry.offset) + "\t" + std::to_string(entry.size) + "\t";
    // The first format stores every byte as it is and hashes nothing.
    if (options.Has("long")) text += std::to_string(entry.size) + "\t-\t";
    text += OxUtf16ToUtf8(entry.path) + "\n";
  }
  OxToolPrint(text);
  // Output may still sit in the stdio buffer, so the flush brings a failed write, such as a full
  // disk behind a redirect, into the exit code.
  return fflush(stdout) == 0 ? OXPACK_OK : OXPACK_FAILED;
}

int OxpackExtract(const std::vector<std::string>& words) {
  OxpackOptions options(words, {"to", "codepage"}, "extract");
  if (!options.Ok()) return OXPACK_USAGE;
  if (options.Plain().size() != 1 || !options.Has("to") || options.Get("to").empty()) {
    OxpackError("extract: usage: oxpack extract FILE --to DIR [--codepage N]");
    return OXPACK_USAGE;
  }
  Loaded loaded;
  if (!LoadContainer(options.Plain()[0], &loaded)) return OXPACK_FAILED;
  if (IsPackage2(loaded))
    return OxpackExtractPackage2(options.Plain()[0], loaded.container, loaded.length,
                                 OxToolAbsolutePath(options.Get("to")));
  std::vector<CFileInfo> entries;
  if (int rc = LoadAndList(options, &loaded, &entries)) return rc;
  const std::string target = OxToolAbsolutePath(options.Get("to"));
  // The whole listing is checked before the first element is written, so a refused name stops the
  // command with no entry extracted.
  if (!OxpackReadyToExtract(options.Plain()[0], entries, target)) return OXPACK_FAILED;
  return OxpackWriteEntries(loaded.container, loaded.length, entries, target) ? OXPACK_OK : OXPACK_FAILED;
}
