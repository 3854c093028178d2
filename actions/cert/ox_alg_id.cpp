#include "actions/cert/ox_alg_id.h"

#include <string.h>

#include <charconv>

#include "core/result_codes.h"

namespace {

struct AlgEntry {
  const char* oid;
  uint32_t keyType;
};

// Compared byte for byte with the decoded text.
const AlgEntry kAlgorithms[] = {
    {"1.2.840.113549.1.1.1", OX_KEY_RSA},       // rsaEncryption
    {"1.2.840.113549.1.1.4", OX_KEY_RSA},       // md5WithRSAEncryption
    {"1.2.840.113549.1.1.5", OX_KEY_RSA},       // sha1WithRSAEncryption
    {"1.3.14.3.2.29", OX_KEY_RSA},              // sha1WithRSASignature
    {"1.2.840.113549.1.1.11", OX_KEY_RSA},      // sha256WithRSAEncryption
    {"1.2.840.113549.1.1.12", OX_KEY_RSA},      // sha384WithRSAEncryption
    {"1.2.840.113549.1.1.13", OX_KEY_RSA},      // sha512WithRSAEncryption
    {"1.2.156.10197.1.504", OX_KEY_RSA},        // RSA with SM3
    {"1.2.840.113549.2.5", OX_KEY_RSA},         // MD5
    {"1.3.14.3.2.26", OX_KEY_DIGEST},           // SHA-1
    {"2.16.840.1.101.3.4.2.1", OX_KEY_DIGEST},  // SHA-256
    {"2.16.840.1.101.3.4.2.2", OX_KEY_DIGEST},  // SHA-384
    {"2.16.840.1.101.3.4.2.3", OX_KEY_DIGEST},  // SHA-512
    {"1.2.156.10197.1.401", OX_KEY_DIGEST},     // SM3
    {"1.2.156.10197.1.301", OX_KEY_SM2},        // SM2 curve
    {"1.2.156.10197.1.301.1", OX_KEY_SM2},      // SM2 signature scheme
    {"1.2.156.10197.1.301.2", OX_KEY_SM2},      // SM2 key exchange
    {"1.2.156.10197.1.301.3", OX_KEY_SM2},      // SM2 encryption
    {"1.2.156.10197.1.501", OX_KEY_SM2},        // SM2 signature with SM3
    {"1.3.6.1.4.1.4929.1.7", OX_KEY_PRIVATE_4929},
    {"1.2.840.10045.2.1", OX_KEY_EC},      // ecPublicKey
    {"1.2.840.10045.4.1", OX_KEY_EC},      // ecdsa-with-SHA1
    {"1.2.840.10045.4.3.2", OX_KEY_EC},    // ecdsa-with-SHA256
    {"1.2.840.10045.4.3.3", OX_KEY_EC},    // ecdsa-with-SHA384
    {"1.2.840.10045.4.3.4", OX_KEY_EC},    // ecdsa-with-SHA512
    {"1.2.840.10045.3.1.1", OX_KEY_P192},  // prime192v1
    {"1.3.132.0.33", OX_KEY_P224},         // secp224r1
    {"1.2.840.10045.3.1.7", OX_KEY_P256},  // prime256v1
    {"1.3.132.0.34", OX_KEY_P384},         // secp384r1
    {"1.3.132.0.35", OX_KEY_P521},         // secp521r1
    {"1.3.132.0.31", OX_KEY_SECP192K1},
    {"1.3.132.0.32", OX_KEY_SECP224K1},
    {"1.3.132.0.10", OX_KEY_SECP256K1},
};

// Appends a number in decimal, after a dot when asked, to a text that is cut at
// its buffer and always terminated. Written out rather than with snprintf,
// which would link the runtime's whole C99 formatter into the stub.
void AppendCut(char* text, size_t size, bool dot, unsigned number) {
  char piece[16];
  char* end = piece;
  if (dot) *end++ = '.';
  end = std::to_chars(end, piece + sizeof piece, number).ptr;
  size_t used = strlen(text);
  for (const char* p = piece; p != end && used + 1 < size; ++p) text[used++] = *p;
  text[used] = '\0';
}

}  // namespace

uint32_t OxOidToText(const OxDerNode* node, char text[OX_OID_TEXT_SIZE]) {
  if (node == nullptr || text == nullptr) return OX_E_INVALID_ARG;
  text[0] = '\0';
  if (node->tag != OX_DER_OID || node->constructed) return OX_E_INVALID_DATA;
  if (node->contentLength == 0 || node->content == nullptr) return OX_E_INVALID_DATA;
  const uint8_t* bytes = node->content;
  AppendCut(text, OX_OID_TEXT_SIZE, false, bytes[0] / 40u);
  AppendCut(text, OX_OID_TEXT_SIZE, true, bytes[0] % 40u);
  uint32_t group = 0;
  for (uint32_t i = 1; i < node->contentLength; ++i) {
    // A group whose value does not fit 32 bits cannot be written as a number.
    if (group > (UINT32_MAX >> 7)) return OX_E_INVALID_DATA;
    group = group << 7 | (bytes[i] & 0x7F);
    if ((bytes[i] & 0x80) == 0) {
      AppendCut(text, OX_OID_TEXT_SIZE, true, group);
      group = 0;
    }
  }
  return 0;
}

uint32_t OxAlgLookup(const char* oidText, uint32_t* keyType) {
  if (oidText == nullptr || keyType == nullptr) return OX_E_INVALID_ARG;
  for (const AlgEntry& entry : kAlgorithms) {
    if (strcmp(entry.oid, oidText) == 0) {
      *keyType = entry.keyType;
      return 0;
    }
  }
  return OX_E_INVALID_DATA;
}

uint32_t OxAlgIdParse(const OxDerNode* node, uint32_t* keyType) {
  if (node == nullptr || keyType == nullptr) return OX_E_INVALID_ARG;
  if (node->tag != OX_DER_SEQUENCE || node->firstChild == nullptr) return OX_E_INVALID_DATA;
  char text[OX_OID_TEXT_SIZE];
  uint32_t rc = OxOidToText(node->firstChild, text);
  if (rc != 0) return rc;
  uint32_t type = 0;
  rc = OxAlgLookup(text, &type);
  if (rc != 0) return rc;
  const OxDerNode* parameters = node->firstChild->nextSibling;
  if (type == OX_KEY_EC && parameters != nullptr && parameters->tag == OX_DER_OID) {
    rc = OxOidToText(parameters, text);
    if (rc != 0) return rc;
    rc = OxAlgLookup(text, &type);
    if (rc != 0) return rc;
  }
  *keyType = type;
  return 0;
}
