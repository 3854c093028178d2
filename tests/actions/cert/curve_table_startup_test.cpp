// The engine parses curve keys only while the support library is started: its
// first start prepares the curve table and its last stop frees it.
#include <string>

#include "actions/cert/ox_cert_parse.h"
#include "core/result_codes.h"
#include "gtest/gtest.h"
#include "support/ox_common.h"
#include "tests/actions/cert/cert_fixtures.h"

namespace {

std::string Answer(const std::string& bytes) {
  OxCertInfo info = {};
  uint32_t rc = OxCertParse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &info);
  char text[32];
  snprintf(text, sizeof(text), rc == 0 ? "keytype 0x%X" : "error 0x%08X",
           static_cast<unsigned>(rc == 0 ? info.publicKey.keyType : rc));
  return text;
}

TEST(CurveTableStartup, PreparedByTheFirstStartFreedByTheLastStop) {
  std::string p384, rsa;
  ASSERT_TRUE(certtest::ReadFixture("ec_secp384r1.der", &p384));
  ASSERT_TRUE(certtest::ReadFixture("rsa2048_sha256.der", &rsa));
  EXPECT_EQ("error 0xE0600003", Answer(p384)) << "before any start";
  EXPECT_EQ("keytype 0x1", Answer(rsa)) << "RSA needs no table";
  ASSERT_EQ(0u, OxCommonInit());
  EXPECT_EQ("keytype 0x104", Answer(p384));
  ASSERT_EQ(0u, OxCommonInit());
  ASSERT_EQ(0u, OxCommonUninit());
  EXPECT_EQ("keytype 0x104", Answer(p384)) << "one start is still active";
  ASSERT_EQ(0u, OxCommonUninit());
  EXPECT_EQ("error 0xE0600003", Answer(p384)) << "after the last stop";
}

}  // namespace
