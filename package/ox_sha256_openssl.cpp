#include "package/ox_sha256_openssl.h"

#include <openssl/evp.h>

OxOpensslSha256::OxOpensslSha256() : context_(EVP_MD_CTX_new()) {}

OxOpensslSha256::~OxOpensslSha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

bool OxOpensslSha256::Start() {
  return context_ && EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), EVP_sha256(), nullptr) == 1;
}

bool OxOpensslSha256::Add(const void* bytes, size_t length) {
  return context_ && EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), bytes, length) == 1;
}

bool OxOpensslSha256::Finish(uint8_t digest[OX_SHA256_SIZE]) {
  unsigned int size = 0;
  return context_ && EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest, &size) == 1 &&
         size == OX_SHA256_SIZE;
}
