/*
 * Feeds tables of arguments to OxParseCommandLine and compares the mode, flags, log path and
 * install folder it chooses. Each table test builds an argv with a program name in front, passes
 * the module path separately and checks the returned choice row by row. The last test takes its
 * input from the deployment guide instead: it extracts the commands written there, splits them as
 * Windows does and requires each to be silent and to use only known switches. A change to the
 * guide can therefore fail this test without any change in code.
 */
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <cstring>
#include <string>
#include <vector>

#include "engine/ox_command_line.h"
#include "tests/common/ox_test_env.h"

namespace {

// mode and recordMode differ in a single row, the module without a backslash, where they are 0 and
// 2. selfRemovalAllowed is 0 exactly in the rows with mode 3.
struct Case {
  const wchar_t* module;
  std::vector<const wchar_t*> args;  // after the program name
  int mode;
  int recordMode;
  unsigned silent;
  unsigned uninstallCopy;
  unsigned selfRemovalAllowed;
};

// Mode 3 comes from the module's file name when no mode switch is given, and "myuninstall.exe"
// counts too; an explicit /UNINSTALL turns it into 4. Given both /uninstall and /repair, uninstall
// wins. Switches match in any letter case and only as a whole, so "/SILENT=1" and "/quiet=1" leave
// silent at 0.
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
    {L"setup.exe", {}, 0, 2, 0, 0, 1},                       // no backslash: the record keeps 2
    // What administrators type out of habit from other installers.
    {L"C:\\dl\\setup.exe", {L"/quiet"}, 0, 0, 1, 0, 1},
    {L"C:\\dl\\setup.exe", {L"/QUIET", L"/norestart"}, 0, 0, 1, 0, 1},
    {L"C:\\dl\\setup.exe", {L"/qn"}, 0, 0, 1, 0, 1},
    {L"C:\\dl\\setup.exe", {L"/QN", L"/UNINSTALL"}, 4, 4, 1, 0, 1},
    {L"C:\\dl\\setup.exe", {L"/VERYSILENT"}, 0, 0, 1, 0, 1},
    {L"C:\\dl\\setup.exe", {L"/verysilent", L"/NoRestart"}, 0, 0, 1, 0, 1},
    {L"C:\\dl\\setup.exe", {L"/norestart"}, 0, 0, 0, 0, 1},  // accepted, changes nothing
    {L"C:\\dl\\setup.exe", {L"/q"}, 0, 0, 0, 0, 1},          // not a switch of ours
    {L"C:\\dl\\setup.exe", {L"/quiet=1"}, 0, 0, 0, 0, 1},
};

TEST(CommandLine, ChoosesModeAndFlags) {
  for (const Case& c : kCases) {
    // argv[0] stays "setup.exe" even in the Uninstall.exe rows, so a parser that looked there
    // instead of at the module would fail them. The casts only satisfy the parameter type; the
    // strings are literals and must not be written to.
    std::vector<wchar_t*> argv{const_cast<wchar_t*>(L"setup.exe")};
    for (const wchar_t* a : c.args) argv.push_back(const_cast<wchar_t*>(a));
    std::wstring label = c.module;
    for (const wchar_t* a : c.args) label += std::wstring(L" ") + a;
    // Names the row in a failure message. Copying character by character is enough because the
    // rows are plain ASCII.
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

// The separate form takes the next argument as its path unless that is a switch, which then keeps
// its own effect: "/LOG /S" gives no log but is silent. In "/LOG /LOG=b.log" the second switch
// still supplies the path.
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
      // MSI's spelling, and ours in lower case.
      {{L"/l*v", L"C:\\t\\m.log"}, L"C:\\t\\m.log", 0, 0},
      {{L"/L*V", L"m.log", L"/qn"}, L"m.log", 0, 1},
      {{L"/l*v", L"/quiet"}, nullptr, 0, 1},
      {{L"/log=c.log", L"/norestart"}, L"c.log", 0, 0},
      {{L"/LOG", L"/norestart"}, nullptr, 0, 0},
  };
  for (const LogCase& c : cases) {
    std::vector<wchar_t*> argv{const_cast<wchar_t*>(L"setup.exe")};
    for (const wchar_t* a : c.args) argv.push_back(const_cast<wchar_t*>(a));
    OxCommandLineChoice got =
        OxParseCommandLine(static_cast<int>(argv.size()), argv.data(), L"C:\\setup.exe");
    if (c.path) {
      // This has to be an ASSERT: a null path must end the test here with a clear message, before
      // the text comparison.
      ASSERT_NE(got.logPath, nullptr);
      EXPECT_STREQ(got.logPath, c.path);
    } else {
      EXPECT_EQ(got.logPath, nullptr);
    }
    EXPECT_EQ(got.mode, c.mode);
    EXPECT_EQ(got.silent, c.silent);
  }
}

TEST(CommandLine, InstallFolderSwitches) {
  // given and folder are separate because "/D=" counts as given with an empty folder, while a form
  // that is not the switch, such as "/D C:\X", leaves given false and has no folder to compare.
  struct DirCase {
    std::vector<const wchar_t*> args;  // as CommandLineToArgvW splits them
    bool given;
    const wchar_t* folder;
    unsigned silent;
  } cases[] = {
      {{L"/D=C:\\Apps\\X"}, true, L"C:\\Apps\\X", 0},
      {{L"/S", L"/d=C:\\Apps\\X"}, true, L"C:\\Apps\\X", 1},
      {{L"/DIR=D:\\X"}, true, L"D:\\X", 0},
      {{L"/dir=D:\\X", L"/qn"}, true, L"D:\\X", 1},
      // /D="C:\Program Files\X" arrives without its quotes; one before the
      // closing quote escaped by a backslash arrives as a stray quote.
      {{L"/D=C:\\Program Files\\X"}, true, L"C:\\Program Files\\X", 0},
      {{L"/D=C:\\Program Files\\X\""}, true, L"C:\\Program Files\\X", 0},
      // Typed without quotes, the words up to the next switch are the path.
      {{L"/D=C:\\My", L"App", L"/S"}, true, L"C:\\My App", 1},
      {{L"/S", L"/D=\\\\srv\\share\\X"}, true, L"\\\\srv\\share\\X", 1},
      {{L"/D="}, true, L"", 0},                // given, and refused later
      {{L"/D", L"C:\\X"}, false, nullptr, 0},  // not the switch
      {{L"/DX=C:\\X"}, false, nullptr, 0},
      {{L"/D=rel\\x", L"/LOG", L"a.log"}, true, L"rel\\x", 0},
  };
  for (const DirCase& c : cases) {
    std::vector<wchar_t*> argv{const_cast<wchar_t*>(L"setup.exe")};
    std::wstring label;
    for (const wchar_t* a : c.args) {
      argv.push_back(const_cast<wchar_t*>(a));
      label += std::wstring(L" ") + a;
    }
    SCOPED_TRACE(std::string(label.begin(), label.end()));
    OxCommandLineChoice got =
        OxParseCommandLine(static_cast<int>(argv.size()), argv.data(), L"C:\\setup.exe");
    EXPECT_EQ(got.installDirGiven, c.given);
    // Rows without the switch hold a null folder, which must not reach a comparison with a string.
    if (c.given) {
      EXPECT_EQ(got.installDir, c.folder);
    }
    EXPECT_EQ(got.silent, c.silent);
    EXPECT_EQ(got.mode, 0);
  }
}

// Every command line docs/deployment.md gives an administrator: a program
// at the start of a line or of a `code` span, up to the end of either.
std::vector<std::wstring> DocumentedCommandLines() {
  // If the guide cannot be opened, the text stays empty and so does the result; the minimum count
  // in the test below then reports it.
  std::ifstream file(oxtest::SourcePath(L"docs\\deployment.md").c_str());
  std::stringstream text;
  text << file.rdbuf();
  std::vector<std::wstring> found;
  std::string line;
  while (std::getline(text, line)) {
    for (const char* program : {"quillbox-setup.exe", "uninstall.exe"}) {
      const size_t at = line.find(program);
      if (at == std::string::npos) continue;
      size_t start = at;
      if (at > 0 && line.find('"', at) == at + strlen(program)) {
        start = line.rfind('"', at);  // a quoted path may hold blanks
      } else {
        while (start > 0 && !strchr(" `|", line[start - 1])) --start;
      }
      const size_t first = line.find_first_not_of(' ');
      // Accepts a program only as the first thing on its line, after any indent, or right after a
      // backtick. Mentions in the middle of a sentence are skipped. Testing start for 0 first
      // keeps the index from going below the line.
      if (start != first && (start == 0 || line[start - 1] != '`')) continue;
      const size_t end = line.find('`', start);
      const std::string command =
          line.substr(start, end == std::string::npos ? std::string::npos : end - start);
      // A program named in the text, not a command line.
      if (command.find(' ', command.find(program)) == std::string::npos) continue;
      found.push_back(std::wstring(command.begin(), command.end()));
    }
  }
  return found;
}

TEST(CommandLine, EveryCommandLineOfTheDeploymentGuideIsSilentAndUsesOnlyOurSwitches) {
  const std::vector<std::wstring> commands = DocumentedCommandLines();
  // Guards the loop below: if the extraction found nothing, no expectation would run and the test
  // would pass empty.
  EXPECT_GE(commands.size(), 8u);
  for (const std::wstring& command : commands) {
    SCOPED_TRACE(oxtest::Narrow(command));
    int argc = 0;
    // Splits by the Windows quoting rules, so quotes around a path are gone before the parser sees
    // it. The array and its strings are one block, which the single LocalFree releases.
    wchar_t** argv = CommandLineToArgvW(command.c_str(), &argc);
    ASSERT_TRUE(argv != nullptr);
    // Starts at 1 because argv[0] is the program itself, which then serves as the module path for
    // the parser.
    for (int i = 1; i < argc; ++i) EXPECT_TRUE(OxIsOwnSwitch(argv[i])) << oxtest::Narrow(argv[i]);
    const OxCommandLineChoice choice = OxParseCommandLine(argc, argv, argv[0]);
    EXPECT_EQ(choice.silent, 1u);
    // Each command in the guide that sets a folder has to use this same one, so an example with
    // another folder needs a change here.
    if (command.find(L"/D=") != std::wstring::npos) {
      EXPECT_EQ(choice.installDir, L"D:\\Apps\\Quillbox");
    }
    LocalFree(argv);
  }
}

}  // namespace
