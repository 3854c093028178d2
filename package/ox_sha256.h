// SHA-256 as the package code needs it: one digest at a time, fed in pieces.
// The byte-level code only sees this interface; the engine answers it with
// the system's hashing (BCrypt, or CryptoAPI where BCrypt is missing), the
// native packer with OpenSSL's libcrypto.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr size_t OX_SHA256_SIZE = 32;

class OxSha256 {
 public:
  virtual ~OxSha256() = default;
  // Begins a new digest, dropping any unfinished one.
  virtual bool Start() = 0;
  virtual bool Add(const void* bytes, size_t length) = 0;
  virtual bool Finish(uint8_t digest[OX_SHA256_SIZE]) = 0;
};

// The digest of one byte range in one call.
bool OxSha256Of(OxSha256& hasher, const void* bytes, size_t length, uint8_t digest[OX_SHA256_SIZE]);
