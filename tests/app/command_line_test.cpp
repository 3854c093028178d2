#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ox_command_line.h"

namespace {

struct Case {
  const wchar_t* module;
  std::vector<const wchar_t*> args;  // after the program name
  int mode;
  int recordMode;
  unsigned silent;
  unsigned uninstallCopy;
  unsigned selfRemovalAllowed;
};

const Case kCases[] = {
    {L"C:\\dl\\setup.exe", {}, 0, 0, 0, 0, 1},
    {L"C:\\dl\\setup.exe", {L"/uninstall", L"/repair"}, 4, 4, 0, 0, 1},
    {L"C:\\dl\\setup.exe", {L"/s"}, 0, 0, 1, 0, 1},
    {L"C:\\dl\\setup.exe", {L"/REPAIR", L"/S"}, 1, 1, 1, 0, 1},
    {L"C:\\dl\\setup.exe", {L"/UPGRADE"}, 2, 2, 0, 0, 1},
    {L"C:\\dl\\setup.exe", {L"-s"}, 0, 0, 1, 0, 1},
    {L"C:\\dl\\setup.exe", {L"/Silent"}, 0, 0, 1, 0, 1},
    {L"C:\\dl\\setup.exe", {L"/SILENT=1"}, 0, 0, 0, 0, 1},
    {L"C:\\dl\\setup.exe", {L"/UNINSTALL_COPY", L"/S"}, 4, 4, 1, 1, 1},
    {L"C:\\dl\\setup.exe", {L"/bogus", L"/UNINSTALL"}, 4, 4, 0, 0, 1},
    {L"C:\\App\\Uninstall.exe", {}, 3, 3, 0, 0, 0},
    {L"C:\\App\\Uninstall.exe", {L"/UNINSTALL"}, 4, 4, 0, 0, 1},
    {L"C:\\App\\Uninstall.exe", {L"/S"}, 3, 3, 1, 0, 0},
    {L"C:\\App\\myuninstall.exe", {}, 3, 3, 0, 0, 0},
    {L"C:\\uninstall.exe.d\\setup.exe", {}, 0, 0, 0, 0, 1},  // only the file name counts
    {L"setup.exe", {}, 0, 2, 0, 0, 1},                        // no backslash: the record keeps 2
};

TEST(CommandLine, ChoosesModeAndFlags) {
  for (const Case& c : kCases) {
    std::vector<wchar_t*> argv{const_cast<wchar_t*>(L"setup.exe")};
    for (const wchar_t* a : c.args) argv.push_back(const_cast<wchar_t*>(a));
    std::wstring label = c.module;
    for (const wchar_t* a : c.args) label += std::wstring(L" ") + a;
    SCOPED_TRACE(std::string(label.begin(), label.end()));
    OxCommandLineChoice got = OxParseCommandLine(static_cast<int>(argv.size()), argv.data(), c.module);
    EXPECT_EQ(got.mode, c.mode);
    EXPECT_EQ(got.recordMode, c.recordMode);
    EXPECT_EQ(got.silent, c.silent);
    EXPECT_EQ(got.uninstallCopy, c.uninstallCopy);
    EXPECT_EQ(got.selfRemovalAllowed, c.selfRemovalAllowed);
    EXPECT_EQ(got.logPath, nullptr);
  }
}

TEST(CommandLine, LogSwitchInEitherFormSelectsNoMode) {
  struct LogCase {
    std::vector<const wchar_t*> args;
    const wchar_t* path;
    int mode;
    unsigned silent;
  } cases[] = {
      {{L"/LOG=C:\\t\\a.log"}, L"C:\\t\\a.log", 0, 0},
      {{L"/S", L"/log", L"rel.log", L"/UNINSTALL"}, L"rel.log", 4, 1},
      {{L"/UNINSTALL", L"/Log=x y.log"}, L"x y.log", 4, 0},
      {{L"/LOG"}, nullptr, 0, 0},  // nothing after it: no log
      // A switch after it is that switch, not a log path.
      {{L"/LOG", L"/S"}, nullptr, 0, 1},
      {{L"/LOG", L"/uninstall", L"u.log"}, nullptr, 4, 0},
      {{L"/LOG", L"/LOG=b.log"}, L"b.log", 0, 0},
  };
  for (const LogCase& c : cases) {
    std::vector<wchar_t*> argv{const_cast<wchar_t*>(L"setup.exe")};
    for (const wchar_t* a : c.args) argv.push_back(const_cast<wchar_t*>(a));
    OxCommandLineChoice got = OxParseCommandLine(static_cast<int>(argv.size()), argv.data(), L"C:\\setup.exe");
    if (c.path) {
      ASSERT_NE(got.logPath, nullptr);
      EXPECT_STREQ(got.logPath, c.path);
    } else {
      EXPECT_EQ(got.logPath, nullptr);
    }
    EXPECT_EQ(got.mode, c.mode);
    EXPECT_EQ(got.silent, c.silent);
  }
}

}  // namespace
