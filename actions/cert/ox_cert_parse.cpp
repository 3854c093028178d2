#include "actions/cert/ox_cert_parse.h"

#include <string.h>

#include "core/result_codes.h"
#include "support/curve_table.h"

namespace {

// An element read by hand from bytes that are not part of the tree (the key
// and signature inside their BIT STRINGs).
struct Element {
  OxDerHeader header;
  const uint8_t* content;
};

// Reads the element at bytes[*pos] within the available length and moves *pos
// past it.
uint32_t ReadElement(const uint8_t* bytes, size_t available, size_t* pos, Element* element) {
  if (*pos >= available) return OX_E_INVALID_DATA;
  uint32_t rc = OxDerReadHeader(bytes + *pos, available - *pos, &element->header);
  if (rc != 0) return rc;
  element->content = bytes + *pos + element->header.headerLength;
  *pos += static_cast<size_t>(element->header.headerLength) + element->header.contentLength;
  return 0;
}

// The content of a SEQUENCE at the start of bytes.
uint32_t OpenSequence(const uint8_t* bytes, size_t length, Element* sequence) {
  size_t pos = 0;
  uint32_t rc = ReadElement(bytes, length, &pos, sequence);
  if (rc != 0) return rc;
  if (sequence->header.tag != OX_DER_SEQUENCE) return OX_E_INVALID_DATA;
  return 0;
}

// An INTEGER's value without its one leading zero byte, if it has one.
void IntegerValue(const Element& integer, const uint8_t** value, uint32_t* length) {
  *value = integer.content;
  *length = integer.header.contentLength;
  if (*length > 0 && (*value)[0] == 0) {
    ++*value;
    --*length;
  }
}

uint32_t DecodeRsaKey(const uint8_t* bits, size_t length, OxPublicKey* key) {
  Element sequence;
  uint32_t rc = OpenSequence(bits, length, &sequence);
  if (rc != 0) return rc;
  const size_t inner = sequence.header.contentLength;
  size_t pos = 0;
  Element modulus, exponent;
  rc = ReadElement(sequence.content, inner, &pos, &modulus);
  if (rc != 0) return rc;
  rc = ReadElement(sequence.content, inner, &pos, &exponent);
  if (rc != 0) return rc;
  if (modulus.header.tag != OX_DER_INTEGER || exponent.header.tag != OX_DER_INTEGER) {
    return OX_E_INVALID_DATA;
  }
  const uint8_t* value;
  uint32_t valueLength;
  IntegerValue(modulus, &value, &valueLength);
  key->rsa.modulusLength = valueLength;
  // A longer value is recorded by its length only.
  if (valueLength <= OX_CERT_RSA_PART_SIZE) memcpy(key->rsa.modulus, value, valueLength);
  IntegerValue(exponent, &value, &valueLength);
  key->rsa.exponentLength = valueLength;
  if (valueLength <= OX_CERT_RSA_PART_SIZE) memcpy(key->rsa.exponent, value, valueLength);
  return 0;
}

// An uncompressed point 04 || X || Y with coordinates of size bytes each.
uint32_t DecodePoint(const uint8_t* bits, size_t length, uint32_t size, OxPublicKey* key) {
  // Without a size (no curve entry) no point can be accepted.
  if (size == 0 || size > OX_CERT_POINT_PART_SIZE) return OX_E_INVALID_DATA;
  if (length != 2 * static_cast<size_t>(size) + 1 || bits[0] != 0x04) return OX_E_INVALID_DATA;
  key->point.coordinateSize = size;
  memcpy(key->point.x, bits + 1, size);
  memcpy(key->point.y, bits + 1 + size, size);
  return 0;
}

// The r and s INTEGERs of a curve signature, each without one leading zero,
// the shorter left-padded to the longer, written r then s.
uint32_t DecodeSignaturePair(const uint8_t* bits, size_t length, uint8_t* out, size_t capacity,
                             size_t* outLength) {
  Element sequence;
  uint32_t rc = OpenSequence(bits, length, &sequence);
  if (rc != 0) return rc;
  const size_t inner = sequence.header.contentLength;
  size_t pos = 0;
  uint8_t values[2][OX_CERT_SIG_INTEGER_SIZE];
  uint32_t lengths[2];
  for (int i = 0; i < 2; ++i) {
    Element integer;
    rc = ReadElement(sequence.content, inner, &pos, &integer);
    if (rc != 0) return rc;
    if (integer.header.tag != OX_DER_INTEGER) return OX_E_INVALID_DATA;
    if (integer.header.contentLength < 1 || integer.header.contentLength > OX_CERT_SIG_INTEGER_SIZE + 1) {
      return OX_E_INVALID_DATA;
    }
    const uint8_t* value;
    IntegerValue(integer, &value, &lengths[i]);
    // 257 bytes are allowed for a value with a leading zero; without one they
    // would not fit the value's buffer.
    if (lengths[i] > OX_CERT_SIG_INTEGER_SIZE) return OX_E_BUFFER_TOO_SMALL;
    memcpy(values[i], value, lengths[i]);
  }
  const size_t width = lengths[0] > lengths[1] ? lengths[0] : lengths[1];
  if (2 * width > capacity) return OX_E_BUFFER_TOO_SMALL;
  for (int i = 0; i < 2; ++i) {
    uint8_t* half = out + i * width;
    const size_t pad = width - lengths[i];
    memset(half, 0, pad);
    memcpy(half + pad, values[i], lengths[i]);
  }
  *outLength = 2 * width;
  return 0;
}

void RecordSpan(const uint8_t* bytes, const OxDerNode* node, OxCertSpan* span) {
  span->start = bytes + OxDerOffset(node);
  span->length = node->headerLength + node->contentLength;
}

bool IsSequence(const OxDerNode* node) { return node != nullptr && node->tag == OX_DER_SEQUENCE; }

uint32_t WalkTbsCertificate(const uint8_t* bytes, const OxDerNode* tbs, OxCertInfo* info) {
  const OxDerNode* field = tbs->firstChild;
  if (field == nullptr) return OX_E_INVALID_DATA;
  if (field->tag == OX_DER_EXPLICIT_0) {
    if (field->firstChild == nullptr || field->firstChild->tag != OX_DER_INTEGER) return OX_E_INVALID_DATA;
    field = field->nextSibling;
  }
  if (field == nullptr || field->tag != OX_DER_INTEGER) return OX_E_INVALID_DATA;
  RecordSpan(bytes, field, &info->serialNumber);
  field = field->nextSibling;  // signature: not decoded further
  if (!IsSequence(field)) return OX_E_INVALID_DATA;
  OxCertSpan* spans[] = {&info->issuer, &info->validity, &info->subject};
  for (OxCertSpan* span : spans) {
    field = field->nextSibling;
    if (!IsSequence(field)) return OX_E_INVALID_DATA;
    RecordSpan(bytes, field, span);
  }
  field = field->nextSibling;
  if (!IsSequence(field)) return OX_E_INVALID_DATA;
  return OxPublicKeyDecode(field, &info->publicKey);
}

uint32_t ParseTree(const uint8_t* bytes, const OxDerNode* root, OxCertInfo* info) {
  if (!IsSequence(root)) return OX_E_INVALID_DATA;
  const OxDerNode* tbs = root->firstChild;
  const OxDerNode* signatureAlgorithm = tbs ? tbs->nextSibling : nullptr;
  if (!IsSequence(tbs) || !IsSequence(signatureAlgorithm)) return OX_E_INVALID_DATA;
  uint32_t signatureType = 0;
  uint32_t rc = OxAlgIdParse(signatureAlgorithm, &signatureType);
  if (rc != 0) return rc;
  if (signatureType == OX_KEY_DIGEST || signatureType == OX_KEY_EC) signatureType = OX_KEY_EC;
  uint8_t signature[OX_CERT_SIGNATURE_SIZE];
  size_t signatureLength = sizeof(signature);
  rc = OxSignatureDecode(signatureAlgorithm->nextSibling, signatureType, signature, &signatureLength);
  if (rc != 0) return rc;
  return WalkTbsCertificate(bytes, tbs, info);
}

}  // namespace

uint32_t OxBitStringContent(const OxDerNode* node, uint8_t* data, size_t* length) {
  if (node == nullptr || data == nullptr || length == nullptr) return OX_E_INVALID_ARG;
  if (node->constructed || node->tag != OX_DER_BIT_STRING) return OX_E_INVALID_DATA;
  if (node->contentLength == 0) return OX_E_INVALID_DATA;
  const uint8_t unusedBits = node->content[0];
  if (unusedBits > 7) return OX_E_INVALID_DATA;
  const size_t dataLength = node->contentLength - 1;
  if (dataLength == 0) {
    if (unusedBits != 0) return OX_E_INVALID_DATA;
    *length = 0;
    return 0;
  }
  if (dataLength > *length) return OX_E_BUFFER_TOO_SMALL;
  memcpy(data, node->content + 1, dataLength);
  data[dataLength - 1] &= static_cast<uint8_t>(0xFF << unusedBits);
  *length = dataLength;
  return 0;
}

uint32_t OxPublicKeyDecode(const OxDerNode* node, OxPublicKey* key) {
  if (node == nullptr || key == nullptr) return OX_E_INVALID_ARG;
  memset(key, 0, sizeof(*key));
  const unsigned children = OxDerChildCount(node);
  if (children < 2) return OX_E_INVALID_DATA;
  if (children > 2) return OX_E_BUFFER_TOO_SMALL;
  uint32_t keyType = 0;
  uint32_t rc = OxAlgIdParse(node->firstChild, &keyType);
  if (rc != 0) return rc;
  uint8_t bits[OX_CERT_KEY_BITS_SIZE];
  size_t bitsLength = sizeof(bits);
  rc = OxBitStringContent(node->firstChild->nextSibling, bits, &bitsLength);
  if (rc != 0) return rc;
  key->keyType = keyType;
  if (keyType == OX_KEY_RSA) return DecodeRsaKey(bits, bitsLength, key);
  if (keyType == OX_KEY_SM2) return DecodePoint(bits, bitsLength, 32, key);
  if (keyType & OX_KEY_NAMED_CURVE) {
    return DecodePoint(bits, bitsLength, OxCurveCoordinateSize(keyType), key);
  }
  return OX_E_INVALID_DATA;
}

uint32_t OxSignatureDecode(const OxDerNode* node, uint32_t keyType, uint8_t* out, size_t* length) {
  if (node == nullptr || out == nullptr || length == nullptr) return OX_E_INVALID_ARG;
  uint8_t bits[OX_CERT_SIG_BITS_SIZE];
  size_t bitsLength = sizeof(bits);
  uint32_t rc = OxBitStringContent(node, bits, &bitsLength);
  if (rc != 0) return rc;
  const size_t capacity = *length < OX_CERT_SIGNATURE_SIZE ? *length : OX_CERT_SIGNATURE_SIZE;
  if (keyType == OX_KEY_RSA) {
    if (bitsLength > capacity) return OX_E_BUFFER_TOO_SMALL;
    memcpy(out, bits, bitsLength);
    *length = bitsLength;
    return 0;
  }
  size_t pairLength = 0;
  rc = DecodeSignaturePair(bits, bitsLength, out, capacity, &pairLength);
  if (rc != 0) return rc;
  const size_t size = OxCurveCoordinateSize(keyType);
  if (size == 0) {
    *length = pairLength;
    return 0;
  }
  if (pairLength == 0 || pairLength > 2 * size || 2 * size > capacity) return OX_E_INVALID_DATA;
  // r and s each right-aligned in size bytes.
  const size_t half = pairLength / 2;
  uint8_t pair[OX_CERT_SIGNATURE_SIZE];
  memcpy(pair, out, pairLength);
  memset(out, 0, 2 * size);
  memcpy(out + size - half, pair, half);
  memcpy(out + 2 * size - half, pair + half, half);
  *length = 2 * size;
  return 0;
}

uint32_t OxCertParse(const uint8_t* bytes, size_t length, OxCertInfo* info) {
  if (bytes == nullptr || length == 0 || info == nullptr) return OX_E_INVALID_ARG;
  OxDerNode* root = nullptr;
  uint32_t rc = OxDerParse(bytes, length, &root);
  if (rc != 0) return rc;
  rc = ParseTree(bytes, root, info);
  OxDerFree(root);
  return rc;
}
