// The log line of a failed step names the call that failed, on which path or
// key, in the system's words; a step never carries the failure record of a
// step before it. The runs use the real actions and the real install log.
#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/ox_install_log.h"
#include "core/result_codes.h"
#include "engine/ox_data.h"
#include "engine/ox_rollback_journal.h"
#include "engine/ox_setup_exec.h"
#include "script/ox_xml_config_script.h"
#include "support/ox_failure_context.h"
#include "tests/common/ox_test_env.h"
#include "tests/engine/driver_fixture.h"

namespace {

std::wstring Widen(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                                         static_cast<int>(wide.size()));
  wide.resize(length > 0 ? length : 0);
  return wide;
}

std::string InstallList(const std::string& actions) {
  return "  <Action name=\"Insall\">" + actions + "</Action>\n";
}

// The lines of the install log of a silent run of that install list.
std::vector<std::wstring> LoggedRun(const std::string& list, const oxtest::ScratchDir& scratch) {
  drivertest::FakePlatform::Reset();
  OxSetupExecOptions options;
  options.platform = &drivertest::FakePlatform::table;
  COxSetupExec exec(options);
  exec.SetRunContext(OX_MODE_INSTALL, 1, 0, 0);
  const std::wstring script = scratch / L"SetupScript.xml";
  EXPECT_TRUE(oxtest::WriteFileBytes(script, drivertest::ScriptText(list)));
  EXPECT_EQ(exec.Script().Load(oxtest::Narrow(script).c_str()), 0u);
  EXPECT_TRUE(exec.Script().SetBuiltinVariables(oxtest::Narrow(scratch.Path()).c_str()));
  EXPECT_EQ(exec.Script().ExpandVariables(), 0u);
  const std::wstring logPath = scratch / L"run.log";
  {
    COxInstallLog log(exec);
    EXPECT_TRUE(log.Open(logPath.c_str(), scratch.Path().c_str()));
    exec.SetObserver(&log);
    COxData store;
    exec.RunMainList(&store);
    exec.SetObserver(nullptr);
  }
  std::string bytes;
  oxtest::ReadFileBytes(logPath, &bytes);
  std::vector<std::wstring> lines;
  std::wstringstream text(Widen(bytes));
  for (std::wstring line; std::getline(text, line);) {
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The log's lines that hold the text.
std::vector<std::wstring> LinesWith(const std::vector<std::wstring>& lines, const std::wstring& text) {
  std::vector<std::wstring> found;
  for (const std::wstring& line : lines) {
    if (line.find(text) != std::wstring::npos) found.push_back(line);
  }
  return found;
}

std::string Xml(const std::wstring& text) { return oxtest::Narrow(text); }

// A volatile key: the registry makes no lasting key below it.
class VolatileKey {
 public:
  VolatileKey() : path_(L"Software\\OxFailureContext " + std::to_wstring(GetCurrentProcessId())) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                    nullptr, &key, nullptr);
    if (key) RegCloseKey(key);
  }
  ~VolatileKey() { RegDeleteKeyW(HKEY_CURRENT_USER, path_.c_str()); }
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
};

TEST(FailureContext, TheFailedStepsLogLineNamesTheCallAndItsPath) {
  oxtest::ScratchDir scratch(L"oxfailctx");
  ASSERT_TRUE(oxtest::WriteFileBytes(scratch / L"source.txt", "bytes"));
  // A file where a folder of the destination would have to be.
  ASSERT_TRUE(oxtest::WriteFileBytes(scratch / L"blocker.txt", "in the way"));
  VolatileKey key;
  struct Case {
    const char* name;
    std::string element;
    std::wstring step;  // the start of the failed line
    std::wstring call;  // what it must name
  };
  const Case cases[] = {
      {"a File copy into a folder that cannot be made",
       "<File Src=\"" + Xml(scratch / L"source.txt") + "\" Dest=\"" +
           Xml(scratch / L"blocker.txt\\sub\\copy.txt") + "\"/>",
       L"1/1 File failed creating the folder",
       L"(CreateDirectoryW failed on \"" + (scratch / L"blocker.txt\\sub") + L"\""},
      {"a registry write below a key that cannot be made",
       "<AddRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"" + Xml(key.Path()) +
           "\\Lasting\" ValueName=\"V\" ValueType=\"REG_SZ\" ValueData=\"x\"/>",
       L"1/1 AddRegister failed writing the registry value",
       L"(RegCreateKeyExW failed on \"HKEY_CURRENT_USER\\" + key.Path() + L"\\Lasting\""},
      {"a StartProcess of a missing program", "<StartProcess Src=\"" + Xml(scratch / L"missing.exe") + "\"/>",
       L"1/1 StartProcess failed starting the program",
       L"(ShellExecuteExW failed on \"" + (scratch / L"missing.exe") + L"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::wstring> lines = LoggedRun(InstallList(c.element), scratch);
    const std::vector<std::wstring> failed = LinesWith(lines, L" failed ");
    ASSERT_EQ(failed.size(), 1u) << oxtest::Narrow(
        LinesWith(lines, L"1/1").empty() ? L"" : LinesWith(lines, L"1/1").back());
    EXPECT_NE(failed[0].find(c.step), std::wstring::npos) << oxtest::Narrow(failed[0]);
    EXPECT_NE(failed[0].find(c.call), std::wstring::npos) << oxtest::Narrow(failed[0]);
  }
  EXPECT_FALSE(oxtest::FileExists(scratch / L"blocker.txt\\sub"));
}

TEST(FailureContext, AStepNeverCarriesTheRecordOfTheStepBefore) {
  oxtest::ScratchDir scratch(L"oxfailctx");
  const std::wstring missingKey =
      L"Software\\OxFailureContext " + std::to_wstring(GetCurrentProcessId()) + L" Missing";
  // The first step's failure is excused and leaves its key in the record;
  // the second fails with the same code and notes nothing of its own.
  const std::vector<std::wstring> lines =
      LoggedRun(InstallList("<DelRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"" + Xml(missingKey) +
                            "\"/><RunRegFile Src=\"" + Xml(scratch / L"missing.reg") + "\"/>"),
                scratch);
  const std::vector<std::wstring> first = LinesWith(lines, L"1/2 DelRegister failed ");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NE(first[0].find(missingKey), std::wstring::npos) << oxtest::Narrow(first[0]);
  ASSERT_FALSE(LinesWith(lines, L"2/2 RunRegFile done: 0x00000002").empty()) << "the second step failed too";
  EXPECT_TRUE(LinesWith(lines, missingKey).size() == 1u) << "only the first step's line names its key";
}

// An undo that fails says which call and why, after its code.
TEST(FailureContext, AFailedUndoNamesItsCall) {
  oxtest::ScratchDir scratch(L"oxfailctx");
  const std::wstring file = scratch / L"installed.txt";
  ASSERT_TRUE(oxtest::WriteFileBytes(file, "the run's file"));
  COxRollbackJournal journal;
  ASSERT_EQ(journal.Start(scratch.Path(), L"{failure context test}"), OX_OK);
  journal.BeginStep(0, 1, L"File");
  OxUndoEntry entry;
  entry.kind = OxUndoKind::kCreatedFile;
  entry.path = file;
  journal.Record(entry);
  // Held open without sharing: the delete cannot take it.
  HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::wstring report;
  uint32_t failures = 0;
  EXPECT_FALSE(journal.Undo([&report](const std::wstring& line) { report += line + L"\n"; }, &failures));
  CloseHandle(held);
  journal.Discard();
  EXPECT_EQ(failures, 1u);
  EXPECT_NE(report.find(L"delete " + file + L": FAILED, 0x"), std::wstring::npos) << oxtest::Narrow(report);
  EXPECT_NE(report.find(L" (DeleteFileW failed on \"" + file + L"\""), std::wstring::npos)
      << oxtest::Narrow(report);
}

// The record's line for the log, from the parts a helper and its step note.
TEST(FailureContext, TheLogLineAddsTheCallThatIsWhyTheStepFailed) {
  struct Case {
    const char* name;
    const wchar_t* what;
    const wchar_t* object;
    uint32_t code;
    const wchar_t* call;
    uint32_t callCode;
    uint32_t result;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {"the step's words, then the call", L"creating the folder", L"C:\\P\\", ERROR_ACCESS_DENIED,
       L"CreateDirectoryW", ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED,
       L"creating the folder \"C:\\P\\\": %s (CreateDirectoryW failed on \"C:\\P\\bin\")"},
      {"only a call", L"", L"", 0, L"RemoveDirectoryW", ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED,
       L"RemoveDirectoryW failed on \"C:\\P\\bin\": %s"},
      {"a call the step got past is left out", L"creating the folder", L"C:\\P\\", ERROR_ACCESS_DENIED,
       L"MoveFileExW", ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED, L"creating the folder \"C:\\P\\\": %s"},
      {"a call of another code than the step's words", L"copying the file", L"C:\\a", OX_E_FAIL, L"CopyFileW",
       ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED,
       L"copying the file \"C:\\a\" (CopyFileW failed on \"C:\\P\\bin\": %s)"},
  };
  wchar_t denied[256] = L"";
  ASSERT_TRUE(OxSystemMessage(ERROR_ACCESS_DENIED, denied, 256));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OxClearFailure();
    OxNoteFailedCall(c.call, L"C:\\P\\bin", c.callCode);
    if (*c.what) OxNoteFailure(c.what, c.object, c.code);
    OxFailureContext failure;
    ASSERT_TRUE(OxLastFailure(&failure));
    wchar_t line[2048];
    OxFormatFailureForLog(failure, c.result, line, 2048);
    std::wstring expected = c.expected;
    expected.replace(expected.find(L"%s"), 2, denied);
    EXPECT_EQ(std::wstring(line), expected);
  }
  OxClearFailure();
}

TEST(FailureContext, AFailedCallNeverReadsAsSuccess) {
  SetLastError(0);
  EXPECT_EQ(OxLastErrorOrFail(), OX_E_FAIL);
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(OxLastErrorOrFail(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(OxErrorOrFail(0), OX_E_FAIL);
  OxClearFailure();
  SetLastError(ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(OxCallFailed(L"CreateDirectoryW", L"C:\\x"), static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
  OxFailureContext failure;
  ASSERT_TRUE(OxLastFailure(&failure));
  EXPECT_STREQ(failure.call, L"CreateDirectoryW");
  EXPECT_STREQ(failure.callObject, L"C:\\x");
  EXPECT_EQ(failure.callCode, static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
  OxClearFailure();
  EXPECT_FALSE(OxLastFailure(&failure));
}

}  // namespace
