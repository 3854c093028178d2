// SHA-256 by OpenSSL's libcrypto, for the native packer and tests.
#pragma once

#include "package/ox_sha256.h"

class OxOpensslSha256 : public OxSha256 {
 public:
  OxOpensslSha256();
  ~OxOpensslSha256() override;
  OxOpensslSha256(const OxOpensslSha256&) = delete;
  OxOpensslSha256& operator=(const OxOpensslSha256&) = delete;

  bool Start() override;
  bool Add(const void* bytes, size_t length) override;
  bool Finish(uint8_t digest[OX_SHA256_SIZE]) override;

 private:
  void* context_;
};
