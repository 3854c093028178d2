// Extraction on Linux, by the engine's rules: each target is the directory
// followed by the element's path, a file's parent directory is created
// first, the bytes go out in 16 KB chunks and a failed close fails the file.
#ifndef _WIN32

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "tools/oxpack/oxpack_commands.h"
#include "tools/oxpack/tool_platform.h"
#include "tools/oxpack/tool_text.h"

namespace {

constexpr size_t kChunk = 0x4000;

bool WriteFile(const uint8_t* bytes, uint32_t size, const std::string& path) {
  // O_NOFOLLOW: a link put in the file's place after the check is not
  // written through either.
  int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
  if (descriptor < 0) return false;
  FILE* out = fdopen(descriptor, "wb");
  if (!out) {
    close(descriptor);
    return false;
  }
  setvbuf(out, nullptr, _IOFBF, kChunk);
  for (uint32_t done = 0; done < size;) {
    size_t chunk = size - done < kChunk ? size - done : kChunk;
    if (fwrite(bytes + done, 1, chunk, out) != chunk) {
      fclose(out);
      return false;
    }
    done += uint32_t(chunk);
  }
  bool flushed = fflush(out) == 0;
  return fclose(out) == 0 && flushed;
}

}  // namespace

std::string OxpackNativePath(const std::string& target, const std::u16string& packagePath) {
  std::string path = target + "/" + OxUtf16ToUtf8(packagePath);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

bool OxpackWriteEntries(const uint8_t* container, uint32_t length, const std::vector<CFileInfo>& entries,
                        const std::string& target) {
  for (const CFileInfo& entry : entries) {
    std::string path = OxpackNativePath(target, entry.path);
    bool isDirectory = (entry.flags & OX_PACKAGE_DIRECTORY_FLAG) != 0;
    std::string directory = isDirectory ? path : path.substr(0, path.rfind('/'));
    if (!OxpackMakeDirectories(directory)) {
      OxpackError(directory + ": cannot create the directory");
      return false;
    }
    if (isDirectory) continue;
    if (!OxRecordInside(0, entry.offset, entry.size, 0, length)) {
      OxpackError(OxUtf16ToUtf8(entry.path) + ": its bytes lie outside the package");
      return false;
    }
    if (!WriteFile(container + entry.offset, entry.size, path)) {
      OxpackError(path + ": cannot write the file");
      return false;
    }
  }
  return true;
}

#endif
