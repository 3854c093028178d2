// The Windows packer is built without yaml-cpp and OpenSSL: the manifest
// command belongs to the Linux packer.
#include "tools/oxpack/oxpack_commands.h"

int OxpackManifest(const std::vector<std::string>&) {
  OxpackError(
      "manifest: this oxpack.exe is built without it; write the manifest with the Linux oxpack "
      "(oxpack manifest --installer SETUP.exe ...)");
  return OXPACK_FAILED;
}
