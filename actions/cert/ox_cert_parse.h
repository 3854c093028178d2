// Reads one X.509 certificate in DER form and reports the algorithm of its
// public key. Byte-level only; reentrant.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "actions/cert/ox_alg_id.h"
#include "actions/cert/ox_der.h"

// Fixed working buffers; a larger component leaves the certificate unparsed.
const size_t OX_CERT_KEY_BITS_SIZE = 4096;    // the public key's BIT STRING
const size_t OX_CERT_SIG_BITS_SIZE = 1024;    // the signature's BIT STRING
const size_t OX_CERT_SIGNATURE_SIZE = 512;    // a decoded signature
const size_t OX_CERT_SIG_INTEGER_SIZE = 256;  // each of r and s
const size_t OX_CERT_RSA_PART_SIZE = 512;     // modulus, exponent
const size_t OX_CERT_POINT_PART_SIZE = 256;   // X, Y

struct OxPublicKey {
  uint32_t keyType;
  union {
    struct {
      uint32_t modulusLength;
      uint32_t exponentLength;
      uint8_t exponent[OX_CERT_RSA_PART_SIZE];  // big-endian, no leading zero
      uint8_t modulus[OX_CERT_RSA_PART_SIZE];
    } rsa;
    struct {
      uint32_t coordinateSize;
      uint8_t x[OX_CERT_POINT_PART_SIZE];
      uint8_t y[OX_CERT_POINT_PART_SIZE];
    } point;  // SM2 and the named curves
  };
};

// One element of the caller's bytes, header included.
struct OxCertSpan {
  const uint8_t* start;
  uint32_t length;
};

struct OxCertInfo {
  OxCertSpan serialNumber;
  OxCertSpan issuer;
  OxCertSpan validity;
  OxCertSpan subject;
  OxPublicKey publicKey;
};

// 0 when the whole outer structure, the signature algorithm and value and the
// public key decode. OX_E_INVALID_ARG for no input, no record or no signature
// value; OX_E_INVALID_DATA for a structural fault or an unknown algorithm;
// OX_E_BUFFER_TOO_SMALL when a component exceeds its buffer; OX_E_NO_MEMORY.
// The caller clears info before each parse; after a failure it is not to be read.
uint32_t OxCertParse(const uint8_t* bytes, size_t length, OxCertInfo* info);

// The content of a BIT STRING node with its unused low bits cleared, into
// data (capacity in, length out).
uint32_t OxBitStringContent(const OxDerNode* node, uint8_t* data, size_t* length);

// The subjectPublicKeyInfo SEQUENCE into key (cleared first).
uint32_t OxPublicKeyDecode(const OxDerNode* node, OxPublicKey* key);

// Decodes a signatureValue of signature key type into out (capacity in,
// length out): the raw value for RSA, the r and s pair for the curves.
uint32_t OxSignatureDecode(const OxDerNode* node, uint32_t keyType, uint8_t* out, size_t* length);
