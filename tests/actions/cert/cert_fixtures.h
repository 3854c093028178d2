// Reads the certificate fixtures, natively and under Wine alike.
#pragma once

#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "support/curve_table.h"
#ifdef _WIN32
#include "tests/common/ox_test_env.h"
#endif

namespace certtest {

// The fixture tree as this process reaches it: under Wine the build's copy.
inline std::string FixturePath(const std::string& relative) {
#ifdef _WIN32
  std::string path;
  for (wchar_t c : oxtest::SourcePath(L"tests/fixtures/cert/")) path += static_cast<char>(c);
  for (char c : relative) path += (c == '/') ? '\\' : c;
  return path;
#else
  return std::string(OX_SOURCE_DIR) + "/tests/fixtures/cert/" + relative;
#endif
}

inline bool ReadFixture(const std::string& relative, std::string* bytes) {
  FILE* file = fopen(FixturePath(relative).c_str(), "rb");
  if (file == nullptr) return false;
  bytes->clear();
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0) bytes->append(buffer, got);
  fclose(file);
  return true;
}

// manifest.txt lines: "<file> keytype 0x<n>" or "<file> error 0x<code>".
struct ManifestEntry {
  std::string file;
  std::string expected;  // the rest of the line, as `oxpack certinfo` prints it
};

inline std::vector<ManifestEntry> ReadManifest(const std::string& relative) {
  std::vector<ManifestEntry> entries;
  std::string text;
  if (!ReadFixture(relative, &text)) return entries;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t blank = line.find(' ');
    if (blank != std::string::npos) entries.push_back({line.substr(0, blank), line.substr(blank + 1)});
    start = end + 1;
  }
  return entries;
}

// The engine's start-up prepares the curve table; so does every test binary.
class CurveTableEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_EQ(0u, OxCurveTablePrepare()); }
  void TearDown() override { OxCurveTableRelease(); }
};

}  // namespace certtest
