// SHA-256 by the system: BCrypt, or CryptoAPI where bcrypt.dll is missing.
#pragma once

#include "package/ox_sha256.h"

class OxSystemSha256 : public OxSha256 {
 public:
  enum class Provider { kBest, kCryptoApi };
  // kCryptoApi takes the older path even where BCrypt is there (tests).
  explicit OxSystemSha256(Provider provider = Provider::kBest);
  ~OxSystemSha256() override;
  OxSystemSha256(const OxSystemSha256&) = delete;
  OxSystemSha256& operator=(const OxSystemSha256&) = delete;

  bool Start() override;
  bool Add(const void* bytes, size_t length) override;
  bool Finish(uint8_t digest[OX_SHA256_SIZE]) override;
  // Which provider answers: "BCrypt", "CryptoAPI" or "none".
  const char* ProviderName() const;

 private:
  struct State;
  State* state_;
};
