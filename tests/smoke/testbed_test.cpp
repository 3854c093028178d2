#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/common/ox_test_env.h"

TEST(TestBed, FlavourMatchesPrefix) {
  const char* flavour = std::getenv("OX_FLAVOUR");
  ASSERT_NE(flavour, nullptr) << "the runner names the flavour";
  EXPECT_EQ(oxtest::IsWindows64(), std::string(flavour) == "win64");
}

TEST(TestBed, ScratchDirIsRemoved) {
  std::wstring path;
  {
    oxtest::ScratchDir dir;
    path = dir.Path();
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(oxtest::WriteFileBytes(dir / L"a.txt", "abc"));
  }
  EXPECT_FALSE(oxtest::FileExists(path));
}
