#include "package/ox_sha256.h"

bool OxSha256Of(OxSha256& hasher, const void* bytes, size_t length, uint8_t digest[OX_SHA256_SIZE]) {
  return hasher.Start() && hasher.Add(bytes, length) && hasher.Finish(digest);
}
