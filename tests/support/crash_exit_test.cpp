// A process that meets an unhandled exception says so through its note and
// ends with the failure status, whatever the exception: never with 0 and
// never with the exception's own code.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/common/ox_test_env.h"

namespace {

TEST(CrashExit, AnUnhandledExceptionEndsWith1603AfterTheNote) {
  struct Case {
    const wchar_t* mode;
    const char* code;
  };
  const Case cases[] = {
      {L"overflow", "C00000FD"},  // EXCEPTION_STACK_OVERFLOW
      {L"access", "C0000005"},    // EXCEPTION_ACCESS_VIOLATION
  };
  for (const Case& c : cases) {
    oxtest::ScratchDir dir(L"oxcrash");
    const std::wstring marker = dir / L"note.txt";
    const DWORD status = oxtest::RunAndWait(L"\"" + oxtest::BinaryDir() + L"crash_probe.exe\" " + c.mode +
                                            L" \"" + marker + L"\"");
    EXPECT_EQ(1603u, status) << oxtest::Narrow(c.mode);
    std::string note;
    ASSERT_TRUE(oxtest::ReadFileBytes(marker, &note)) << oxtest::Narrow(c.mode);
    EXPECT_EQ(std::string(c.code) + "\n", note) << oxtest::Narrow(c.mode);
  }
}

}  // namespace
