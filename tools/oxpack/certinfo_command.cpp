#include "tools/oxpack/certinfo_command.h"

#include <stdio.h>

#include <string>
#include <vector>

#include "actions/cert/ox_cert_parse.h"
#include "support/curve_table.h"
#include "tools/oxpack/oxpack_commands.h"
#include "tools/oxpack/tool_platform.h"

namespace {

const char kUsage[] = "usage: oxpack certinfo FILE\n";
// Certificates are a few kilobytes; anything far larger is not one.
const uint64_t kMaxCertificateSize = 16u << 20;

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
  uint64_t size = 0;
  if (!OxToolFileSize(path, &size) || size > kMaxCertificateSize) return false;
  FILE* file = OxToolOpen(path, "rb");
  if (file == nullptr) return false;
  bytes->resize(static_cast<size_t>(size));
  size_t got = size ? fread(bytes->data(), 1, bytes->size(), file) : 0;
  fclose(file);
  return got == bytes->size();
}

// Which UnRegCert CertType word takes the certificate; one that does not
// parse counts as RSA there.
const char* CertTypeWord(uint32_t rc, uint32_t keyType) {
  if (rc != 0 || keyType == OX_KEY_RSA) return "RSA";
  if (keyType == OX_KEY_SM2) return "SM2";
  if (keyType & OX_KEY_NAMED_CURVE) return "ECC";
  return "none";
}

}  // namespace

int OxpackCertinfo(int argc, char** argv) {
  // The words after "certinfo", in UTF-8 on every system.
  std::vector<std::string> words = OxToolArguments(argc, argv);
  if (argc != 2 || words.size() < 1) {
    fputs(kUsage, stderr);
    return OXPACK_USAGE;
  }
  const std::string path = words.back();
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes)) {
    fprintf(stderr, "oxpack certinfo: cannot read %s\n", path.c_str());
    return OXPACK_USAGE;
  }
  // The same preparation as the engine's start-up: without the table every
  // curve key would fail to parse.
  if (OxCurveTablePrepare() != 0) {
    fputs("oxpack certinfo: out of memory\n", stderr);
    return OXPACK_FAILED;
  }
  OxCertInfo info = {};
  const uint32_t rc =
      bytes.empty() ? OxCertParse(nullptr, 0, &info) : OxCertParse(bytes.data(), bytes.size(), &info);
  const uint32_t keyType = info.publicKey.keyType;
  OxCurveTableRelease();
  char line[128];
  if (rc == 0) {
    snprintf(line, sizeof(line), "keytype 0x%X\n", static_cast<unsigned>(keyType));
  } else {
    snprintf(line, sizeof(line), "error 0x%08X\n", static_cast<unsigned>(rc));
  }
  OxToolPrint(line);
  snprintf(line, sizeof(line), "certtype %s\n", CertTypeWord(rc, keyType));
  OxToolPrint(line);
  return rc == 0 ? OXPACK_OK : OXPACK_FAILED;
}
