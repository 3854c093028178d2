// Streams and whole-file reading against real files.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "support/ox_common.h"
#include "support/ox_scoped.h"
#include "tests/common/ox_test_env.h"

namespace {

TEST(ReadFile, WholeFilesWithATerminatingZero) {
  oxtest::ScratchDir dir(L"oxsupport");
  struct Case {
    const wchar_t* name;
    std::string bytes;
  };
  const Case cases[] = {
      {L"empty.xml", std::string()},
      {L"script.xml", std::string("<?xml version=\"1.0\"?>\r\n<Setup/>\r\n")},
      {L"binary.bin", std::string("\x00\x01\xFF\x00z", 5)},
      {L"\x5B89\x88C5.xml", std::string("\xE5\xAE\x89")},  // a Chinese file name
  };
  for (const Case& c : cases) {
    const std::wstring path = dir / c.name;
    ASSERT_TRUE(oxtest::WriteFileBytes(path, c.bytes));
    uint8_t* data = nullptr;
    uint32_t length = 99;
    ASSERT_EQ(OX_OK, OxReadFileW(path.c_str(), &data, &length)) << oxtest::Narrow(path);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(c.bytes.size(), length);
    EXPECT_EQ(c.bytes, std::string(reinterpret_cast<char*>(data), length));
    EXPECT_EQ(0, data[length]);
    OxFree(&data);
    EXPECT_EQ(nullptr, data);
  }
  // The 8-bit form reads an ASCII path the same way.
  const std::string narrow = oxtest::Narrow(dir / L"script.xml");
  uint8_t* data = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(OX_OK, OxReadFileA(narrow.c_str(), &data, &length));
  EXPECT_EQ(cases[1].bytes, std::string(reinterpret_cast<char*>(data), length));
  OxFree(&data);
}

TEST(ReadFile, FailuresHandNothingOut) {
  oxtest::ScratchDir dir(L"oxsupport");
  const std::wstring missing = dir / L"missing.xml";
  uint8_t* data = reinterpret_cast<uint8_t*>(1);
  uint32_t length = 7;
  EXPECT_EQ(OX_E_OPEN_FAILED, OxReadFileW(missing.c_str(), &data, &length));
  EXPECT_EQ(nullptr, data);
  EXPECT_EQ(OX_E_OPEN_FAILED, OxReadFileA(oxtest::Narrow(missing).c_str(), &data, &length));
  EXPECT_EQ(OX_E_INVALID_ARG, OxReadFileW(nullptr, &data, &length));
  EXPECT_EQ(OX_E_INVALID_ARG, OxReadFileW(missing.c_str(), nullptr, &length));
  EXPECT_EQ(OX_E_INVALID_ARG, OxReadFileA(oxtest::Narrow(missing).c_str(), &data, nullptr));
  // A folder is not a file to read.
  EXPECT_NE(OX_OK, OxReadFileW(dir.Path().c_str(), &data, &length));
  EXPECT_EQ(nullptr, data);
}

TEST(OpenFile, WritesAndClosesAndClears) {
  oxtest::ScratchDir dir(L"oxsupport");
  const std::wstring path = dir / L"out.bin";
  FILE* stream = nullptr;
  ASSERT_EQ(OX_OK, OxOpenFileW(&stream, path.c_str(), L"wb"));
  ASSERT_NE(nullptr, stream);
  EXPECT_EQ(4u, fwrite("PK\x03\x04", 1, 4, stream));
  EXPECT_EQ(OX_OK, OxCloseFile(&stream));
  EXPECT_EQ(nullptr, stream);
  EXPECT_EQ(OX_OK, OxCloseFile(&stream));
  EXPECT_EQ(OX_OK, OxCloseFile(nullptr));
  std::string bytes;
  ASSERT_TRUE(oxtest::ReadFileBytes(path, &bytes));
  EXPECT_EQ(std::string("PK\x03\x04"), bytes);

  EXPECT_EQ(OX_E_INVALID_ARG, OxOpenFileW(nullptr, path.c_str(), L"rb"));
  EXPECT_EQ(OX_E_INVALID_ARG, OxOpenFileW(&stream, nullptr, L"rb"));
  EXPECT_EQ(OX_E_INVALID_ARG, OxOpenFileW(&stream, path.c_str(), nullptr));
  EXPECT_EQ(OX_E_INVALID_ARG, OxOpenFileA(&stream, "x", nullptr));
  EXPECT_EQ(OX_E_OPEN_FAILED, OxOpenFileW(&stream, (dir / L"no\\such\\dir.bin").c_str(), L"wb"));
  EXPECT_EQ(nullptr, stream);
}

TEST(OpenFile, ReadsAFileAnotherWriterHoldsOpen) {
  oxtest::ScratchDir dir(L"oxsupport");
  const std::wstring path = dir / L"held.log";
  ASSERT_TRUE(oxtest::WriteFileBytes(path, "held"));
  HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, holder);
  ScopedHandle owner(holder);
  uint8_t* data = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(OX_OK, OxReadFileW(path.c_str(), &data, &length));
  EXPECT_EQ(std::string("held"), std::string(reinterpret_cast<char*>(data), length));
  OxFree(&data);
}

}  // namespace
