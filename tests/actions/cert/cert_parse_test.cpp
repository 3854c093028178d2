// The certificate parser: the DER reader's length rules, OID text, the
// algorithm table, key and signature decoding, and real certificates.
#include <stdio.h>
#include <string.h>

#include <string>

#include "actions/cert/ox_alg_id.h"
#include "actions/cert/ox_cert_parse.h"
#include "actions/cert/ox_der.h"
#include "core/result_codes.h"
#include "gtest/gtest.h"
#include "support/curve_table.h"
#include "tests/actions/cert/cert_fixtures.h"
#include "tests/actions/cert/der_builder.h"

using namespace certtest;

namespace {

// Dynamic initialisation runs this before main, so the environment is registered before gtest
// starts any test. Gtest owns the object and deletes it, calling SetUp ahead of the first test and
// TearDown after the last. The curve rows below depend on the table that SetUp prepares.
const ::testing::Environment* const kCurves = ::testing::AddGlobalTestEnvironment(new CurveTableEnvironment);

// The pointer borrows the string's own buffer, so it is valid only while that string lives and
// stays unchanged. A temporary lasts just to the end of the full expression that uses it.
const uint8_t* U8(const Bytes& bytes) { return reinterpret_cast<const uint8_t*>(bytes.data()); }

// Zeroing info first means a field that the parser leaves alone reads as 0, even when a test
// reuses one OxCertInfo for several parses. The spans in info point into bytes, so a caller that
// reads them must keep bytes alive.
uint32_t Parse(const Bytes& bytes, OxCertInfo* info) {
  memset(info, 0, sizeof(*info));
  return OxCertParse(U8(bytes), bytes.size(), info);
}

// What `oxpack certinfo` prints for a parse.
std::string Answer(uint32_t rc, const OxCertInfo& info) {
  char text[64];
  if (rc == 0) {
    // CheckManifest compares this text exactly, so the two formats differ on purpose: a key type
    // has no padding (0x106 prints as "keytype 0x106"), while an error code is padded to eight
    // upper-case hex digits.
    snprintf(text, sizeof(text), "keytype 0x%X", static_cast<unsigned>(info.publicKey.keyType));
  } else {
    snprintf(text, sizeof(text), "error 0x%08X", static_cast<unsigned>(rc));
  }
  return text;
}

// --- The DER reader ---------------------------------------------------------

struct HeaderCase {
  const char* what;
  Bytes bytes;
  // Zero means the parse must succeed. The defaults below let a refusing row stop here, since the
  // loop does not compare the remaining fields after a failure.
  uint32_t rc;
  // A two-byte tag keeps both bytes, the first one high: 1F 81 becomes 0x1F81.
  uint16_t tag = 0;
  // Counts tag and length bytes together, including leading zeros in the length. 04 84 00 00 01 00
  // gives 1 + 1 + 4 = 6, and a length written as 85 plus five bytes gives 7.
  uint8_t headerLength = 0;
  uint32_t contentLength = 0;
};

TEST(DerParse, LengthRulesAndTags) {
  // The parser is looser than strict DER: it accepts non-minimal lengths, and 0x80 means zero
  // bytes of content. The huge length matters because 0xFFFFFFFF plus the 6 header bytes wraps to
  // 5 in 32 bits, which would seem to fit the 7-byte input.
  const HeaderCase cases[] = {
      {"short length", Raw({0x04, 0x02, 0xAA, 0xBB}), 0, 0x04, 2, 2},
      {"84 00 00 01 00 reads as 256", Raw({0x04, 0x84, 0x00, 0x00, 0x01, 0x00}) + Filled(256, 1), 0, 0x04, 6,
       256},
      {"82 01 00 reads as 256", Raw({0x04, 0x82, 0x01, 0x00}) + Filled(256, 1), 0, 0x04, 4, 256},
      {"leading zeros beyond four bytes are skipped", Raw({0x04, 0x85, 0, 0, 0, 0, 0x01, 0x7E}), 0, 0x04, 7,
       1},
      {"five significant length bytes", Raw({0x04, 0x85, 0x01, 0, 0, 0, 0}) + Filled(16, 0),
       OX_E_INVALID_DATA},
      {"0x80 gives empty content", Raw({0x04, 0x80}), 0, 0x04, 2, 0},
      {"all-zero length bytes give 0", Raw({0x04, 0x82, 0x00, 0x00}), 0, 0x04, 4, 0},
      {"length bytes beyond the input", Raw({0x04, 0x83, 0x00, 0x01}), OX_E_INVALID_DATA},
      {"content beyond the input", Raw({0x04, 0x03, 0x01, 0x02}), OX_E_INVALID_DATA},
      {"huge length does not wrap", Raw({0x04, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}), OX_E_INVALID_DATA},
      {"a trailing byte", Raw({0x04, 0x01, 0x01, 0x00}), OX_E_INVALID_DATA},
      {"two-byte tag", Raw({0x1F, 0x81, 0x01, 0x05}), 0, 0x1F81, 3, 1},
      {"two-byte tag without its second byte", Raw({0x1F}), OX_E_INVALID_DATA},
      {"two-byte tag without a length", Raw({0x1F, 0x81}), OX_E_INVALID_DATA},
      {"tag without a length", Raw({0x04}), OX_E_INVALID_DATA},
      {"empty constructed element", Raw({0x30, 0x00}), 0, 0x30, 2, 0},
      {"children fill the parent", Seq({Integer(Raw({5})), Null()}), 0, 0x30, 2, 5},
      {"child longer than its parent", Raw({0x30, 0x03, 0x02, 0x02, 0x05}) + Raw({0x00}), OX_E_INVALID_DATA},
      {"child header cut by the parent", Raw({0x30, 0x01, 0x02, 0x00}), OX_E_INVALID_DATA},
  };
  for (const HeaderCase& c : cases) {
    // The pointer starts out non-null, so the null check after a refusal proves that OxDerParse
    // itself cleared it.
    OxDerNode* root = reinterpret_cast<OxDerNode*>(1);
    uint32_t rc = OxDerParse(U8(c.bytes), c.bytes.size(), &root);
    EXPECT_EQ(c.rc, rc) << c.what;
    // This tests the actual result, not the expected one, so a row that wrongly succeeds still has
    // its tree compared and freed.
    if (rc != 0) {
      EXPECT_EQ(nullptr, root) << c.what;
      continue;
    }
    // A fatal check, because the lines below dereference root. It ends the whole test, not just
    // this row.
    ASSERT_NE(nullptr, root) << c.what;
    EXPECT_EQ(c.tag, root->tag) << c.what;
    EXPECT_EQ(c.headerLength, root->headerLength) << c.what;
    EXPECT_EQ(c.contentLength, root->contentLength) << c.what;
    OxDerFree(root);
  }
}

TEST(DerParse, BuildsTheTreeInOrderWithCopiedContent) {
  const Bytes bytes = Seq({Integer(Raw({7})), Seq({Null(), Oid("1.2.3")}), Tlv(0x04, "abc")});
  OxDerNode* root = nullptr;
  ASSERT_EQ(0u, OxDerParse(U8(bytes), bytes.size(), &root));
  ASSERT_EQ(3u, OxDerChildCount(root));
  EXPECT_TRUE(root->constructed);
  // A constructed node carries no content of its own; its bytes are reached through its children.
  EXPECT_EQ(nullptr, root->content);
  const OxDerNode* integer = OxDerChild(root, 0);
  const OxDerNode* inner = OxDerChild(root, 1);
  const OxDerNode* octets = OxDerChild(root, 2);
  EXPECT_EQ(0x02, integer->tag);
  ASSERT_EQ(1u, integer->contentLength);
  EXPECT_EQ(7, integer->content[0]);
  // The INTEGER's value sits at offset 4: two header bytes of the outer SEQUENCE, then two of the
  // INTEGER. A node that merely pointed into the input would hold exactly that address.
  EXPECT_NE(U8(bytes) + 4, integer->content) << "content is a private copy";
  EXPECT_EQ(root, inner->parent);
  EXPECT_EQ(2u, OxDerChildCount(inner));
  EXPECT_EQ(inner, OxDerChild(inner, 1)->parent);
  // The length is given explicitly because content is raw bytes, not a terminated string.
  EXPECT_EQ(std::string("abc"), std::string(reinterpret_cast<char*>(octets->content), 3));
  // The offset is that of the element's tag, two header bytes ahead of its content. Here it is 13:
  // 2 for the outer header, 3 for the INTEGER and 8 for the inner SEQUENCE.
  EXPECT_EQ(bytes.find("abc") - 2, OxDerOffset(octets));
  // An index equal to the child count gives null, so the end of the children can be found without
  // counting them.
  EXPECT_EQ(nullptr, OxDerChild(root, 3));
  OxDerFree(root);
}

Bytes Nested(int depth) {
  // Each turn wraps the previous bytes once more, so the NULL ends up below depth SEQUENCEs. All
  // lengths stay correct, which leaves depth as the only ground for refusal.
  Bytes bytes = Null();
  for (int i = 0; i < depth; ++i) bytes = Seq({bytes});
  return bytes;
}

TEST(DerParse, BoundsTheNestingDepthAndRefusesNoInput) {
  OxDerNode* root = nullptr;
  // The two depths bracket the limit without fixing it: 40 levels must parse and 200 must not.
  const Bytes deep = Nested(40);
  EXPECT_EQ(0u, OxDerParse(U8(deep), deep.size(), &root));
  OxDerFree(root);
  const Bytes tooDeep = Nested(200);
  EXPECT_EQ(OX_E_INVALID_DATA, OxDerParse(U8(tooDeep), tooDeep.size(), &root));
  // After the free above, root still holds the old address, so this also shows that the failed
  // parse overwrote it.
  EXPECT_EQ(nullptr, root);
  // Three separate preconditions: data must be non-null, the length non-zero and the output
  // pointer non-null.
  EXPECT_EQ(OX_E_INVALID_ARG, OxDerParse(nullptr, 4, &root));
  EXPECT_EQ(OX_E_INVALID_ARG, OxDerParse(U8(deep), 0, &root));
  EXPECT_EQ(OX_E_INVALID_ARG, OxDerParse(U8(deep), deep.size(), nullptr));
}

// --- OID text and the algorithm table -------------------------------------

struct OidCase {
  // A whole element with tag and length, since the test runs it through OxDerParse before asking
  // for the text.
  Bytes node;
  uint32_t rc;
  const char* text;
};

TEST(OidToText, DecodesArcsAndRefusesWhatCannotBeWritten) {
  // The first byte holds two arcs: 0x2A is 42 = 40 * 1 + 2, and 0x60 is 96 = 80 + 16, giving 2.16.
  // Later arcs take 7 bits a byte while the high bit is set, so 86 48 is 6 * 128 + 72 = 840. An
  // arc must fit 32 bits: 8F FF FF FF 7F is 4294967295, the largest, while 90 80 80 80 00 is one
  // more and is refused.
  const OidCase cases[] = {
      {Tlv(0x06, Raw({0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01})), 0, "1.2.840.113549.1.1.1"},
      {Tlv(0x06, Raw({0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01})), 0, "2.16.840.1.101.3.4.2.1"},
      {Tlv(0x06, Raw({0x2B, 0x81, 0x04, 0x00, 0x22})), 0, "1.3.132.0.34"},
      {Tlv(0x06, Raw({0x2A, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F})), 0, "1.2.4294967295"},
      {Tlv(0x06, Raw({0x2A, 0x90, 0x80, 0x80, 0x80, 0x00})), OX_E_INVALID_DATA, ""},
      {Tlv(0x06, Raw({0x2A, 0x03, 0x85})), 0, "1.2.3"},  // an unfinished last group is not written
      {Tlv(0x06, ""), OX_E_INVALID_DATA, ""},
      {Tlv(0x04, Raw({0x2A, 0x03})), OX_E_INVALID_DATA, ""},
  };
  for (const OidCase& c : cases) {
    OxDerNode* node = nullptr;
    ASSERT_EQ(0u, OxDerParse(U8(c.node), c.node.size(), &node));
    // OxOidToText takes no size, so each caller has to supply at least OX_OID_TEXT_SIZE bytes. The
    // text is read below only when the call succeeds.
    char text[OX_OID_TEXT_SIZE];
    EXPECT_EQ(c.rc, OxOidToText(node, text)) << c.text;
    if (c.rc == 0) {
      EXPECT_STREQ(c.text, text);
    }
    OxDerFree(node);
  }
}

TEST(OidToText, CutsTheTextAtItsBuffer) {
  Bytes content = Raw({0x2A});
  // Each 81 00 is 1 * 128 + 0 and adds the four characters ".128", so the full text would be 3 +
  // 40 * 4 = 163 characters.
  for (int i = 0; i < 40; ++i) content += Raw({0x81, 0x00});  // forty arcs of 128
  const Bytes bytes = Tlv(0x06, content);
  OxDerNode* node = nullptr;
  ASSERT_EQ(0u, OxDerParse(U8(bytes), bytes.size(), &node));
  // The eight extra bytes, filled with 'x', act as a guard zone that reveals a write past the size
  // the function may use.
  char text[OX_OID_TEXT_SIZE + 8];
  memset(text, 'x', sizeof(text));
  // Text that does not fit is cut and still reported as success, so a caller cannot tell a
  // shortened OID from the result code.
  EXPECT_EQ(0u, OxOidToText(node, text));
  EXPECT_EQ(OX_OID_TEXT_SIZE - 1, strlen(text));
  EXPECT_EQ(0, strncmp(text, "1.2.128.128.128", 15));
  EXPECT_EQ('x', text[OX_OID_TEXT_SIZE]) << "nothing is written past the buffer";
  OxDerFree(node);
}

struct AlgCase {
  const char* what;
  Bytes algId;
  uint32_t rc;
  // Compared only when rc is 0; refusing rows leave it at 0.
  uint32_t keyType;
};

TEST(AlgIdParse, TableAndTheSecondOidOfEcPublicKey) {
  const char* ecKey = "1.2.840.10045.2.1";
  // For ecPublicKey the parameters decide the type: a known curve OID selects that curve, an
  // unknown one is refused, and anything that is not an OID (nothing, NULL or a SEQUENCE) leaves
  // the general OX_KEY_EC. Other algorithms do not look at a second OID, so RSA followed by that
  // same unknown curve stays RSA.
  const AlgCase cases[] = {
      {"rsaEncryption", AlgId("1.2.840.113549.1.1.1", Null()), 0, OX_KEY_RSA},
      {"RSA with SM3", AlgId("1.2.156.10197.1.504"), 0, OX_KEY_RSA},
      {"MD5 counts as RSA", AlgId("1.2.840.113549.2.5"), 0, OX_KEY_RSA},
      {"SHA-256 is a bare digest", AlgId("2.16.840.1.101.3.4.2.1"), 0, OX_KEY_DIGEST},
      {"SM2 signature with SM3", AlgId("1.2.156.10197.1.501"), 0, OX_KEY_SM2},
      {"private algorithm", AlgId("1.3.6.1.4.1.4929.1.7"), 0, OX_KEY_PRIVATE_4929},
      {"ecdsa-with-SHA384", AlgId("1.2.840.10045.4.3.3"), 0, OX_KEY_EC},
      {"ecPublicKey without parameters", AlgId(ecKey), 0, OX_KEY_EC},
      {"ecPublicKey with NULL", AlgId(ecKey, Null()), 0, OX_KEY_EC},
      {"ecPublicKey with explicit parameters", AlgId(ecKey, Seq({Integer(Raw({1}))})), 0, OX_KEY_EC},
      {"ecPublicKey on SM2", AlgId(ecKey, Oid("1.2.156.10197.1.301")), 0, OX_KEY_SM2},
      {"ecPublicKey on P-256", AlgId(ecKey, Oid("1.2.840.10045.3.1.7")), 0, OX_KEY_P256},
      {"ecPublicKey on secp256k1", AlgId(ecKey, Oid("1.3.132.0.10")), 0, OX_KEY_SECP256K1},
      {"ecPublicKey on an unknown curve", AlgId(ecKey, Oid("1.3.132.0.99")), OX_E_INVALID_DATA, 0},
      {"the second OID only follows ecPublicKey", AlgId("1.2.840.113549.1.1.1", Oid("1.3.132.0.99")), 0,
       OX_KEY_RSA},
      {"RSASSA-PSS is not in the table", AlgId("1.2.840.113549.1.1.10", Seq({})), OX_E_INVALID_DATA, 0},
      {"compared byte for byte", AlgId("1.2.840.113549.1.1.1.0"), OX_E_INVALID_DATA, 0},
      {"not a SEQUENCE", Tlv(0x31, Oid("1.2.840.113549.1.1.1")), OX_E_INVALID_DATA, 0},
      {"empty SEQUENCE", Seq({}), OX_E_INVALID_DATA, 0},
      {"first child not an OID", Seq({Null()}), OX_E_INVALID_DATA, 0},
  };
  for (const AlgCase& c : cases) {
    OxDerNode* node = nullptr;
    ASSERT_EQ(0u, OxDerParse(U8(c.algId), c.algId.size(), &node)) << c.what;
    // A recognisable starting value, so a call that returns 0 without storing a type shows up as a
    // mismatch.
    uint32_t keyType = 0xDEAD;
    EXPECT_EQ(c.rc, OxAlgIdParse(node, &keyType)) << c.what;
    if (c.rc == 0) {
      EXPECT_EQ(c.keyType, keyType) << c.what;
    }
    OxDerFree(node);
  }
}

// --- BIT STRING -------------------------------------------------------------

struct BitCase {
  const char* what;
  Bytes node;
  // The room offered to the call through its length argument, not the size of the test's own
  // array.
  size_t capacity;
  uint32_t rc;
  Bytes data;
};

TEST(BitString, UnusedBitsAndBufferRules) {
  // The first content byte says how many low bits of the last byte are unused, from 0 to 7, and
  // those bits are cleared: 03 FF FF yields FF F8, and 07 FF yields 80. That count byte does not
  // use up capacity, so 8 data bytes fit a capacity of 8 and 9 do not. With no data at all, the
  // count has to be 0.
  const BitCase cases[] = {
      {"whole bytes", Tlv(0x03, Raw({0x00, 0xAB, 0xCD})), 8, 0, Raw({0xAB, 0xCD})},
      {"unused bits cleared", Tlv(0x03, Raw({0x03, 0xFF, 0xFF})), 8, 0, Raw({0xFF, 0xF8})},
      {"seven unused bits", Tlv(0x03, Raw({0x07, 0xFF})), 8, 0, Raw({0x80})},
      {"unused bits 8", Tlv(0x03, Raw({0x08, 0xFF})), 8, OX_E_INVALID_DATA, ""},
      {"only the count byte", Tlv(0x03, Raw({0x00})), 8, 0, ""},
      {"only a non-zero count byte", Tlv(0x03, Raw({0x01})), 8, OX_E_INVALID_DATA, ""},
      {"no count byte", Tlv(0x03, ""), 8, OX_E_INVALID_DATA, ""},
      {"too long for the buffer", Tlv(0x03, Raw({0x00}) + Filled(9, 1)), 8, OX_E_BUFFER_TOO_SMALL, ""},
      {"exactly the buffer", Tlv(0x03, Raw({0x00}) + Filled(8, 1)), 8, 0, Filled(8, 1)},
      {"not a BIT STRING", Tlv(0x04, Raw({0x00, 0x01})), 8, OX_E_INVALID_DATA, ""},
      {"constructed", Tlv(0x23, Tlv(0x03, Raw({0x00, 0x01}))), 8, OX_E_INVALID_DATA, ""},
  };
  for (const BitCase& c : cases) {
    OxDerNode* node = nullptr;
    ASSERT_EQ(0u, OxDerParse(U8(c.node), c.node.size(), &node)) << c.what;
    uint8_t data[16] = {};
    // In and out: the capacity goes in, and on success the number of bytes written comes back,
    // which the comparison below uses.
    size_t length = c.capacity;
    EXPECT_EQ(c.rc, OxBitStringContent(node, data, &length)) << c.what;
    if (c.rc == 0) {
      EXPECT_EQ(c.data, std::string(reinterpret_cast<char*>(data), length)) << c.what;
    }
    OxDerFree(node);
  }
  size_t length = 8;
  uint8_t data[8];
  EXPECT_EQ(OX_E_INVALID_ARG, OxBitStringContent(nullptr, data, &length));
}

// --- Whole certificates built from their parts ------------------------------

struct CertCase {
  const char* what;
  Bytes certificate;
  uint32_t rc;
  uint32_t keyType;
};

// The modulus begins with C1, whose high bit is set, so DER needs the 00 in front to keep the
// INTEGER positive. That makes 257 content bytes for a 256-byte value. The exponent bytes 01 00 01
// are 65537.
Bytes RsaKey() { return RsaKeyInfo(Raw({0x00, 0xC1}) + Filled(255, 0x33), Raw({0x01, 0x00, 0x01})); }
Bytes RsaCert(const Bytes& keyInfo) { return Certificate(Tbs(keyInfo), Sha256WithRsa(), RsaSignature()); }
// Signed "with" the P-256 curve itself: the signature type then has a
// coordinate size, so r and s are held to 32 bytes each.
Bytes P256Cert(const Bytes& signature) {
  return Certificate(Tbs(EcKeyInfo("1.2.840.10045.3.1.7", Point(32))), AlgId("1.2.840.10045.3.1.7"),
                     signature);
}

// Signatures are only decoded, never checked against the key: filler bytes pass as long as their
// shape and size fit the signature algorithm.
TEST(CertParse, StructureKeysAndSignatures) {
  // An uncompressed point is 04 followed by x and y, each of the curve's coordinate size: 1 + 2 *
  // 32 = 65 bytes for P-256 and 1 + 2 * 66 = 133 for P-521. Point(65) makes 131 bytes and is
  // refused, as is Point(32).substr(1), which loses the 04 and leaves 64.
  const char* p256 = "1.2.840.10045.3.1.7";
  const char* sm2 = "1.2.156.10197.1.301";
  // 0x7F has its high bit clear, so 32 such bytes are a complete positive INTEGER. 0x80 has it set
  // and needs the 00, making 33 bytes for a 32-byte value.
  const Bytes r32 = Filled(32, 0x7F), r33 = Raw({0x00}) + Filled(32, 0x80);
  // Both INTEGERs of the key are well formed, so the NULL at the end is what this value adds. Its
  // row expects OX_E_BUFFER_TOO_SMALL, whereas a missing child gives OX_E_INVALID_DATA.
  const Bytes keyInfoWithThirdChild = Seq({AlgId("1.2.840.113549.1.1.1", Null()),
                                           BitString(Seq({Integer(Raw({1})), Integer(Raw({3}))})), Null()});
  // The exact code matters, not just failure. Values over a size limit mostly give
  // OX_E_BUFFER_TOO_SMALL, malformed ones OX_E_INVALID_DATA, and a missing signature value
  // OX_E_INVALID_ARG. With no curve size to hold them to, r and s may have 256 bytes: 257 pass
  // only with a leading zero and are otherwise too big for the buffer, while 258 are already
  // invalid data. The key's BIT STRING holds DER that is parsed in its turn, so a SEQUENCE
  // claiming 6 bytes but holding 3 fails there.
  const CertCase cases[] = {
      {"RSA key, sha256WithRSAEncryption", RsaCert(RsaKey()), 0, OX_KEY_RSA},
      {"a trailing byte", RsaCert(RsaKey()) + Raw({0x00}), OX_E_INVALID_DATA, 0},
      {"signature BIT STRING with unused bits 8",
       Certificate(Tbs(RsaKey()), Sha256WithRsa(), Tlv(0x03, Raw({0x08}) + Filled(256, 1))),
       OX_E_INVALID_DATA, 0},
      {"no signature value", Seq({Tbs(RsaKey()), Sha256WithRsa()}), OX_E_INVALID_ARG, 0},
      {"RSASSA-PSS signature",
       Certificate(Tbs(RsaKey()), AlgId("1.2.840.113549.1.1.10", Seq({})), RsaSignature()), OX_E_INVALID_DATA,
       0},
      {"RSA signature of 512 bytes", Certificate(Tbs(RsaKey()), Sha256WithRsa(), BitString(Filled(512, 1))),
       0, OX_KEY_RSA},
      {"RSA signature of 513 bytes", Certificate(Tbs(RsaKey()), Sha256WithRsa(), BitString(Filled(513, 1))),
       OX_E_BUFFER_TOO_SMALL, 0},
      {"signature BIT STRING over 1024 bytes",
       Certificate(Tbs(RsaKey()), Sha256WithRsa(), BitString(Filled(1025, 1))), OX_E_BUFFER_TOO_SMALL, 0},
      {"subjectPublicKeyInfo with a third child", RsaCert(keyInfoWithThirdChild), OX_E_BUFFER_TOO_SMALL, 0},
      {"subjectPublicKeyInfo with one child", RsaCert(Seq({AlgId("1.2.840.113549.1.1.1", Null())})),
       OX_E_INVALID_DATA, 0},
      {"RSA key whose parts are not INTEGERs",
       RsaCert(Seq({AlgId("1.2.840.113549.1.1.1", Null()), BitString(Seq({Null(), Integer(Raw({3}))}))})),
       OX_E_INVALID_DATA, 0},
      {"RSA key bytes cut short",
       RsaCert(Seq({AlgId("1.2.840.113549.1.1.1", Null()), BitString(Raw({0x30, 0x06, 0x02, 0x01, 0x01}))})),
       OX_E_INVALID_DATA, 0},
      {"RSA key over the 4096-byte buffer", RsaCert(RsaKeyInfo(Filled(4100, 0x33), Raw({3}))),
       OX_E_BUFFER_TOO_SMALL, 0},
      {"P-256 point", P256Cert(EcSignature(r32, r32)), 0, OX_KEY_P256},
      {"P-256 r with a leading zero (33 bytes)", P256Cert(EcSignature(r33, r32)), 0, OX_KEY_P256},
      {"P-256 r of 33 bytes without a leading zero", P256Cert(EcSignature(Filled(33, 0x7F), r32)),
       OX_E_INVALID_DATA, 0},
      {"curve signature of zero length", P256Cert(EcSignature(Raw({0}), Raw({0}))), OX_E_INVALID_DATA, 0},
      {"P-256 point one byte short",
       Certificate(Tbs(EcKeyInfo(p256, Point(32).substr(1))), EcdsaWithSha256(), EcSignature(r32, r32)),
       OX_E_INVALID_DATA, 0},
      {"P-256 point not uncompressed",
       Certificate(Tbs(EcKeyInfo(p256, Raw({0x03}) + Filled(64, 1))), EcdsaWithSha256(),
                   EcSignature(r32, r32)),
       OX_E_INVALID_DATA, 0},
      {"P-521 point of 133 bytes",
       Certificate(Tbs(EcKeyInfo("1.3.132.0.35", Point(66))), EcdsaWithSha256(), EcSignature(r32, r32)), 0,
       OX_KEY_P521},
      {"P-521 point of 131 bytes",
       Certificate(Tbs(EcKeyInfo("1.3.132.0.35", Point(65))), EcdsaWithSha256(), EcSignature(r32, r32)),
       OX_E_INVALID_DATA, 0},
      {"SM2 point signed with SM2-with-SM3",
       Certificate(Tbs(EcKeyInfo(sm2, Point(32))), AlgId("1.2.156.10197.1.501"), EcSignature(r32, r33)), 0,
       OX_KEY_SM2},
      {"SM2 point of 64 bytes",
       Certificate(Tbs(EcKeyInfo(sm2, Point(32).substr(1))), EcdsaWithSha256(), EcSignature(r32, r32)),
       OX_E_INVALID_DATA, 0},
      {"curve key without a named curve",
       Certificate(Tbs(Seq({AlgId("1.2.840.10045.2.1"), BitString(Point(32))})), EcdsaWithSha256(),
                   EcSignature(r32, r32)),
       OX_E_INVALID_DATA, 0},
      {"ECDSA r and s of 256 bytes",
       Certificate(Tbs(RsaKey()), EcdsaWithSha256(), EcSignature(Filled(256, 0x7F), Filled(200, 0x7F))), 0,
       OX_KEY_RSA},
      {"ECDSA r of 257 bytes with a leading zero",
       Certificate(Tbs(RsaKey()), EcdsaWithSha256(), EcSignature(Raw({0}) + Filled(256, 0x80), r32)), 0,
       OX_KEY_RSA},
      {"ECDSA r of 257 bytes without a leading zero",
       Certificate(Tbs(RsaKey()), EcdsaWithSha256(), EcSignature(Filled(257, 0x7F), r32)),
       OX_E_BUFFER_TOO_SMALL, 0},
      {"ECDSA r of 258 bytes",
       Certificate(Tbs(RsaKey()), EcdsaWithSha256(), EcSignature(Filled(258, 0x7F), r32)), OX_E_INVALID_DATA,
       0},
      {"ECDSA signature not a SEQUENCE",
       Certificate(Tbs(RsaKey()), EcdsaWithSha256(), BitString(Integer(r32))), OX_E_INVALID_DATA, 0},
      {"ECDSA signature with one INTEGER",
       Certificate(Tbs(RsaKey()), EcdsaWithSha256(), BitString(Seq({Integer(r32)}))), OX_E_INVALID_DATA, 0},
      {"a bare digest signs like ECDSA",
       Certificate(Tbs(RsaKey()), AlgId("2.16.840.1.101.3.4.2.1"), EcSignature(r32, r32)), 0, OX_KEY_RSA},
      {"the private algorithm has no key format",
       Certificate(Tbs(Seq({AlgId("1.3.6.1.4.1.4929.1.7"), BitString(Filled(16, 1))})), Sha256WithRsa(),
                   RsaSignature()),
       OX_E_INVALID_DATA, 0},
      {"not a SEQUENCE", Tlv(0x31, Tbs(RsaKey()) + Sha256WithRsa() + RsaSignature()), OX_E_INVALID_DATA, 0},
      {"tbsCertificate not a SEQUENCE", Certificate(Tlv(0x31, ""), Sha256WithRsa(), RsaSignature()),
       OX_E_INVALID_DATA, 0},
      {"empty tbsCertificate", Certificate(Seq({}), Sha256WithRsa(), RsaSignature()), OX_E_INVALID_DATA, 0},
      {"explicit version holding no INTEGER",
       Certificate(Seq({Tlv(0xA0, Null()), Integer(Raw({1}))}), Sha256WithRsa(), RsaSignature()),
       OX_E_INVALID_DATA, 0},
      {"tbsCertificate cut after the subject",
       Certificate(Seq({Integer(Raw({1})), Sha256WithRsa(), Seq({}), Seq({}), Seq({})}), Sha256WithRsa(),
                   RsaSignature()),
       OX_E_INVALID_DATA, 0},
      {"version 1 layout without the explicit version",
       Certificate(Seq({Integer(Raw({1})), Sha256WithRsa(), Seq({}), Seq({}), Seq({}), RsaKey()}),
                   Sha256WithRsa(), RsaSignature()),
       0, OX_KEY_RSA},
      {"extensions after the key are ignored",
       Certificate(
           Seq({Integer(Raw({1})), Sha256WithRsa(), Seq({}), Seq({}), Seq({}), RsaKey(), Tlv(0xA3, Seq({}))}),
           Sha256WithRsa(), RsaSignature()),
       0, OX_KEY_RSA},
  };
  for (const CertCase& c : cases) {
    OxCertInfo info;
    uint32_t rc = Parse(c.certificate, &info);
    EXPECT_EQ(c.rc, rc) << c.what;
    // The type is compared only when success was both expected and reached; a wrong result code
    // has already been recorded above.
    if (rc == 0 && c.rc == 0) {
      EXPECT_EQ(c.keyType, info.publicKey.keyType) << c.what;
    }
  }
}

TEST(CertParse, RefusesMissingArguments) {
  const Bytes certificate = RsaCert(RsaKey());
  OxCertInfo info = {};
  EXPECT_EQ(OX_E_INVALID_ARG, OxCertParse(nullptr, certificate.size(), &info));
  EXPECT_EQ(OX_E_INVALID_ARG, OxCertParse(U8(certificate), 0, &info));
  // These calls go straight to OxCertParse, because the Parse helper would write through the null
  // info before the parser could refuse it.
  EXPECT_EQ(OX_E_INVALID_ARG, OxCertParse(U8(certificate), certificate.size(), nullptr));
}

TEST(CertParse, RecordsPositionsInTheCallersBytes) {
  // A named variable is required here: the spans hold addresses inside this string and are
  // compared with them further down.
  const Bytes certificate = RsaCert(RsaKey());
  OxCertInfo info;
  ASSERT_EQ(0u, Parse(certificate, &info));
  // These four values must match what Tbs() writes, byte for byte. If the builder changes alone,
  // find() returns npos and the position check fails. Issuer and subject carry different names, so
  // a search for one cannot hit the other.
  const Bytes serial = Integer(Raw({0x01, 0x23}));
  const Bytes issuer = Seq({Tlv(0x31, Seq({Oid("2.5.4.3"), Tlv(0x0C, "issuer")}))});
  const Bytes validity = Seq({Tlv(0x17, "250101000000Z"), Tlv(0x17, "350101000000Z")});
  const Bytes subject = Seq({Tlv(0x31, Seq({Oid("2.5.4.3"), Tlv(0x0C, "subject")}))});
  struct Span {
    const char* what;
    OxCertSpan span;
    // The complete element, tag and length included, because a span covers those too: the serial
    // 02 02 01 23 has length 4, not 2.
    Bytes element;
  } spans[] = {{"serialNumber", info.serialNumber, serial},
               {"issuer", info.issuer, issuer},
               {"validity", info.validity, validity},
               {"subject", info.subject, subject}};
  for (const Span& s : spans) {
    EXPECT_EQ(U8(certificate) + certificate.find(s.element), s.span.start) << s.what;
    EXPECT_EQ(s.element.size(), s.span.length) << s.what;
  }
}

TEST(CertParse, RsaKeyPartsLoseOneLeadingZeroAndLongOnesKeepOnlyTheirLength) {
  OxCertInfo info;
  // The certificate is a temporary that is gone after this statement, so info's spans must not be
  // used from here on. The key parts are still readable because they were copied into info.
  ASSERT_EQ(0u, Parse(RsaCert(RsaKey()), &info));
  EXPECT_EQ(256u, info.publicKey.rsa.modulusLength);
  EXPECT_EQ(0xC1, info.publicKey.rsa.modulus[0]);
  EXPECT_EQ(3u, info.publicKey.rsa.exponentLength);
  EXPECT_EQ(0x01, info.publicKey.rsa.exponent[0]);
  EXPECT_EQ(0x01, info.publicKey.rsa.exponent[2]);

  // Only the length without the zero is kept, 601 - 1 = 600, even though 0x33 has no high bit that
  // would call for that zero.
  ASSERT_EQ(0u, Parse(RsaCert(RsaKeyInfo(Raw({0x00}) + Filled(600, 0x33), Raw({0x03}))), &info));
  EXPECT_EQ(600u, info.publicKey.rsa.modulusLength);
  // The 0 comes from Parse clearing info. Without that, the 0xC1 of the previous parse would still
  // be here.
  EXPECT_EQ(0, info.publicKey.rsa.modulus[0]) << "a modulus over 512 bytes is not copied";
  // The two parts are handled separately: an oversized modulus does not keep the exponent from
  // being copied.
  EXPECT_EQ(0x03, info.publicKey.rsa.exponent[0]);
}

TEST(CertParse, CurvePointsAndSignaturesLandInTheirBuffers) {
  OxCertInfo info;
  ASSERT_EQ(0u, Parse(P256Cert(EcSignature(Filled(32, 1), Filled(32, 2))), &info));
  EXPECT_EQ(32u, info.publicKey.point.coordinateSize);
  // The last byte of x and the first of y lie on either side of the split, so dividing the point
  // one byte off would put the wrong filler in one of them.
  EXPECT_EQ(0x11, info.publicKey.point.x[31]);
  EXPECT_EQ(0x22, info.publicKey.point.y[0]);

  // r and s each right-aligned in the curve's coordinate size.
  const Bytes signature = EcSignature(Raw({0x00}) + Filled(32, 0x80), Raw({0x05}));
  OxDerNode* node = nullptr;
  ASSERT_EQ(0u, OxDerParse(U8(signature), signature.size(), &node));
  uint8_t out[OX_CERT_SIGNATURE_SIZE];
  // In and out again: the buffer size goes in, and the decoded size replaces it.
  size_t length = sizeof(out);
  ASSERT_EQ(0u, OxSignatureDecode(node, OX_KEY_P256, out, &length));
  ASSERT_EQ(64u, length);
  // r loses its leading zero and fills bytes 0 to 31 exactly. s is the single byte 05, so bytes 32
  // to 62 are zeros and the value lands at 63.
  EXPECT_EQ(0x80, out[0]);
  EXPECT_EQ(0x00, out[32]);
  EXPECT_EQ(0x05, out[63]);
  // Without a curve size the shorter value is padded to the longer one.
  length = sizeof(out);
  // OX_KEY_EC has no coordinate size, so r's 32 bytes set the width and the result is again 2 * 32
  // = 64. The capacity has to be set anew before the call, since the first decode had replaced it
  // with 64.
  ASSERT_EQ(0u, OxSignatureDecode(node, OX_KEY_EC, out, &length));
  EXPECT_EQ(64u, length);
  EXPECT_EQ(0x05, out[63]);
  OxDerFree(node);
}

TEST(CertParse, WithoutTheCurveTableCurveKeysDoNotParse) {
  std::string p256;
  ASSERT_TRUE(ReadFixture("ec_prime256v1.der", &p256));
  OxCertInfo info;
  ASSERT_EQ(0u, Parse(p256, &info));
  // This drops the reference that the test environment holds, the only one at this point, so the
  // table really goes away.
  OxCurveTableRelease();
  // A non-fatal check, so that a failure here still reaches the Prepare below. Later tests need
  // the table, and the environment's final release needs a reference to give back.
  EXPECT_EQ(OX_E_INVALID_DATA, Parse(p256, &info));
  ASSERT_EQ(0u, OxCurveTablePrepare());
  EXPECT_EQ(0u, Parse(p256, &info));
  EXPECT_EQ(OX_KEY_P256, info.publicKey.keyType);
}

TEST(CurveTable, SizesAndReferences) {
  // Sizes are the field's bits rounded up to whole bytes: 192 gives 24, 224 gives 28, and 521
  // gives 66 because 65 bytes hold only 520. A type without an entry has size 0 and a null name.
  const struct {
    uint32_t keyType;
    uint32_t size;
    const char* name;
  } cases[] = {{OX_KEY_SM2, 32, "SM2"},
               {OX_KEY_P192, 24, "prime192v1"},
               {OX_KEY_P224, 28, "secp224r1"},
               {OX_KEY_P256, 32, "prime256v1"},
               {OX_KEY_P384, 48, "secp384r1"},
               {OX_KEY_P521, 66, "secp521r1"},
               {OX_KEY_SECP192K1, 24, "secp192k1"},
               {OX_KEY_SECP224K1, 28, "secp224k1"},
               {OX_KEY_SECP256K1, 32, "secp256k1"},
               {OX_KEY_RSA, 0, nullptr},
               {OX_KEY_EC, 0, nullptr},
               {0x106, 0, nullptr}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.size, OxCurveCoordinateSize(c.keyType)) << c.keyType;
    // A null name marks a row whose type must be absent from the table; comparing it with
    // EXPECT_STREQ would not express that as plainly.
    if (c.name) {
      EXPECT_STREQ(c.name, OxCurveName(c.keyType));
    } else {
      EXPECT_EQ(nullptr, OxCurveName(c.keyType));
    }
  }
  // A second user keeps the table when the first one stops.
  ASSERT_EQ(0u, OxCurveTablePrepare());
  // The count goes from two back to one, leaving the environment's own reference in place for the
  // remaining tests.
  OxCurveTableRelease();
  EXPECT_EQ(32u, OxCurveCoordinateSize(OX_KEY_P256));
}

// --- Real certificates ------------------------------------------------------

void CheckManifest(const std::string& folder) {
  // The folder is simply put in front of each name, so it must be empty or end in '/'.
  const std::vector<ManifestEntry> entries = ReadManifest(folder + "manifest.txt");
  // ReadManifest also returns an empty list when the file cannot be opened. Without this check a
  // missing manifest would pass with no certificate looked at.
  ASSERT_FALSE(entries.empty()) << folder;
  for (const ManifestEntry& entry : entries) {
    std::string bytes;
    ASSERT_TRUE(ReadFixture(folder + entry.file, &bytes)) << entry.file;
    OxCertInfo info;
    uint32_t rc = Parse(bytes, &info);
    // Refusals are compared as well: an entry may expect an error, and Answer turns either outcome
    // into the manifest's wording.
    EXPECT_EQ(entry.expected, Answer(rc, info)) << entry.file;
  }
}

TEST(CertParse, CertificatesMadeWithOpenssl) { CheckManifest(""); }

TEST(CertParse, EveryDebianCaCertificate) { CheckManifest("ca/"); }

TEST(CertParse, RealRsaAndCurveKeysDecode) {
  std::string bytes;
  OxCertInfo info;
  ASSERT_TRUE(ReadFixture("rsa4096_sha512.der", &bytes));
  ASSERT_EQ(0u, Parse(bytes, &info));
  // 4096 / 8 = 512 is the largest modulus that is still copied, so the next line can look at its
  // bytes.
  EXPECT_EQ(512u, info.publicKey.rsa.modulusLength);
  // The top bit of the first byte is set, which shows both that the bytes were copied and that the
  // leading zero was removed.
  EXPECT_NE(0, info.publicKey.rsa.modulus[0] & 0x80);
  EXPECT_EQ(3u, info.publicKey.rsa.exponentLength);

  ASSERT_TRUE(ReadFixture("rsa8192_by_rsa.der", &bytes));
  ASSERT_EQ(0u, Parse(bytes, &info));
  // 8192 / 8 = 1024 is over the 512 bytes that are kept, so only the length can be relied on here.
  // The parse itself still succeeds.
  EXPECT_EQ(1024u, info.publicKey.rsa.modulusLength);

  ASSERT_TRUE(ReadFixture("ec_secp521r1.der", &bytes));
  ASSERT_EQ(0u, Parse(bytes, &info));
  EXPECT_EQ(66u, info.publicKey.point.coordinateSize);

  ASSERT_TRUE(ReadFixture("rsa2048_sha256.pem", &bytes));
  // The parser does no Base64 decoding; a caller with PEM input has to convert it first.
  EXPECT_EQ(OX_E_INVALID_DATA, Parse(bytes, &info)) << "text form is not DER";
}

}  // namespace
