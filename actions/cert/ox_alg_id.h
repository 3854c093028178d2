// OBJECT IDENTIFIER text and the fixed table from algorithm identifiers to key
// types. Byte-level only.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "actions/cert/ox_der.h"

// Key types the certificate code reports.
enum : uint32_t {
  OX_KEY_DIGEST = 0,  // a bare digest algorithm (no key)
  OX_KEY_RSA = 1,
  OX_KEY_SM2 = 2,
  OX_KEY_EC = 3,            // elliptic curve, curve not named; every ECDSA signature
  OX_KEY_PRIVATE_4929 = 4,  // an algorithm without a key format of its own
  OX_KEY_P192 = 0x101,
  OX_KEY_P224 = 0x102,
  OX_KEY_P256 = 0x103,
  OX_KEY_P384 = 0x104,
  OX_KEY_P521 = 0x105,
  OX_KEY_SECP192K1 = 0x111,
  OX_KEY_SECP224K1 = 0x112,
  OX_KEY_SECP256K1 = 0x113,
  OX_KEY_NAMED_CURVE = 0x100,  // the bit of every named curve other than SM2
};

const size_t OX_OID_TEXT_SIZE = 64;

// Dotted text of an OID node into a 64-byte buffer (cut there).
// 0, OX_E_INVALID_ARG or OX_E_INVALID_DATA.
uint32_t OxOidToText(const OxDerNode* node, char text[OX_OID_TEXT_SIZE]);

// The key type of an OID text from the table; OX_E_INVALID_DATA when unknown.
uint32_t OxAlgLookup(const char* oidText, uint32_t* keyType);

// The key type of an AlgorithmIdentifier SEQUENCE. For ecPublicKey a named
// curve parameter replaces the plain elliptic-curve type.
uint32_t OxAlgIdParse(const OxDerNode* node, uint32_t* keyType);
