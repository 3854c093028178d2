// The system language of a process started under a Simplified Chinese locale.
#include <gtest/gtest.h>

#include <windows.h>

#include "support/ox_common.h"

namespace {

TEST(SystemLanguage, SimplifiedChineseProcess) {
  // LC_ALL=zh_CN.UTF-8 makes Wine report 0x0804, as a Chinese Windows does.
  ASSERT_EQ(0x0804, GetSystemDefaultLangID());
  uint32_t code = 99;
  EXPECT_EQ(OX_OK, OxGetSystemLanguage(&code));
  EXPECT_EQ(OX_LANG_CHINESE_SIMPLIFIED, code);
}

}  // namespace
