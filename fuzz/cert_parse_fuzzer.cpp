// libFuzzer target for the certificate parser: whole-certificate parsing plus
// the pieces it is built from, on every node of whatever tree the input gives.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "actions/cert/ox_alg_id.h"
#include "actions/cert/ox_cert_parse.h"
#include "actions/cert/ox_der.h"
#include "support/curve_table.h"

namespace {

void VisitTree(const OxDerNode* node, const uint8_t* bytes, size_t length) {
  for (; node != nullptr; node = node->nextSibling) {
    // Every node lies within the input.
    if (OxDerOffset(node) + node->headerLength + node->contentLength > length) __builtin_trap();
    char text[OX_OID_TEXT_SIZE];
    if (OxOidToText(node, text) == 0 && strlen(text) >= OX_OID_TEXT_SIZE) __builtin_trap();
    uint32_t keyType = 0;
    OxAlgIdParse(node, &keyType);
    uint8_t bits[64];
    size_t bitsLength = sizeof(bits);
    OxBitStringContent(node, bits, &bitsLength);
    OxPublicKey key;
    OxPublicKeyDecode(node, &key);
    uint8_t signature[OX_CERT_SIGNATURE_SIZE];
    size_t signatureLength = sizeof(signature);
    OxSignatureDecode(node, OX_KEY_P256, signature, &signatureLength);
    signatureLength = sizeof(signature);
    OxSignatureDecode(node, OX_KEY_EC, signature, &signatureLength);
    VisitTree(node->firstChild, bytes, length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // As the engine's start-up does.
  return OxCurveTablePrepare() == 0 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OxCertInfo info;
  memset(&info, 0, sizeof(info));
  if (OxCertParse(data, size, &info) == 0) {
    const OxCertSpan spans[] = {info.serialNumber, info.issuer, info.validity, info.subject};
    for (const OxCertSpan& span : spans) {
      if (span.start < data || span.start + span.length > data + size) __builtin_trap();
    }
  }
  OxDerNode* root = nullptr;
  if (OxDerParse(data, size, &root) == 0) {
    VisitTree(root, data, size);
    OxDerFree(root);
  }
  return 0;
}
