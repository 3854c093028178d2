// Builds DER bytes for tests: elements from their parts, so that a case shows
// the structure it is about.
#pragma once

#include <stdint.h>

#include <initializer_list>
#include <string>

namespace certtest {

using Bytes = std::string;

inline Bytes Raw(std::initializer_list<int> bytes) {
  Bytes out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

inline Bytes Length(size_t n) {
  if (n < 0x80) return Raw({static_cast<int>(n)});
  Bytes digits;
  for (size_t v = n; v != 0; v >>= 8) digits.insert(digits.begin(), static_cast<char>(v & 0xFF));
  return Raw({0x80 | static_cast<int>(digits.size())}) + digits;
}

inline Bytes Tlv(int tag, const Bytes& content) { return Raw({tag}) + Length(content.size()) + content; }

inline Bytes Seq(std::initializer_list<Bytes> children) {
  Bytes content;
  for (const Bytes& child : children) content += child;
  return Tlv(0x30, content);
}

inline Bytes Integer(const Bytes& value) { return Tlv(0x02, value); }
inline Bytes Null() { return Raw({0x05, 0x00}); }
inline Bytes BitString(const Bytes& data, int unusedBits = 0) { return Tlv(0x03, Raw({unusedBits}) + data); }
inline Bytes Filled(size_t count, int value) { return Bytes(count, static_cast<char>(value)); }

// An OBJECT IDENTIFIER from its dotted text.
inline Bytes Oid(const char* dotted) {
  unsigned long arcs[32] = {};
  int count = 0;
  const char* p = dotted;
  while (*p && count < 32) {
    unsigned long value = 0;
    while (*p >= '0' && *p <= '9') value = value * 10 + static_cast<unsigned long>(*p++ - '0');
    arcs[count++] = value;
    if (*p == '.') ++p;
  }
  Bytes content = Raw({static_cast<int>(arcs[0] * 40 + arcs[1])});
  for (int i = 2; i < count; ++i) {
    Bytes group = Raw({static_cast<int>(arcs[i] & 0x7F)});
    for (unsigned long v = arcs[i] >> 7; v != 0; v >>= 7) {
      group.insert(group.begin(), static_cast<char>(0x80 | (v & 0x7F)));
    }
    content += group;
  }
  return Tlv(0x06, content);
}

inline Bytes AlgId(const char* oid) { return Seq({Oid(oid)}); }
inline Bytes AlgId(const char* oid, const Bytes& parameters) { return Seq({Oid(oid), parameters}); }

// An uncompressed curve point of coordinate size bytes.
inline Bytes Point(size_t size) { return Raw({0x04}) + Filled(size, 0x11) + Filled(size, 0x22); }

inline Bytes RsaKeyInfo(const Bytes& modulus, const Bytes& exponent) {
  return Seq({AlgId("1.2.840.113549.1.1.1", Null()), BitString(Seq({Integer(modulus), Integer(exponent)}))});
}

inline Bytes EcKeyInfo(const char* curveOid, const Bytes& point) {
  return Seq({AlgId("1.2.840.10045.2.1", Oid(curveOid)), BitString(point)});
}

inline Bytes EcSignature(const Bytes& r, const Bytes& s) { return BitString(Seq({Integer(r), Integer(s)})); }

// tbsCertificate with an explicit version and fixed placeholder names.
inline Bytes Tbs(const Bytes& keyInfo) {
  return Seq({Tlv(0xA0, Integer(Raw({2}))), Integer(Raw({0x01, 0x23})),
              AlgId("1.2.840.113549.1.1.11", Null()),
              Seq({Tlv(0x31, Seq({Oid("2.5.4.3"), Tlv(0x0C, "issuer")}))}),
              Seq({Tlv(0x17, "250101000000Z"), Tlv(0x17, "350101000000Z")}),
              Seq({Tlv(0x31, Seq({Oid("2.5.4.3"), Tlv(0x0C, "subject")}))}), keyInfo});
}

inline Bytes Certificate(const Bytes& tbs, const Bytes& signatureAlgorithm, const Bytes& signatureValue) {
  return Seq({tbs, signatureAlgorithm, signatureValue});
}

inline Bytes RsaSignature() { return BitString(Filled(256, 0x5A)); }
inline Bytes Sha256WithRsa() { return AlgId("1.2.840.113549.1.1.11", Null()); }
inline Bytes EcdsaWithSha256() { return AlgId("1.2.840.10045.4.3.2"); }

}  // namespace certtest
