// The driver's action lists: failure policy, progress, unknown elements,
// descriptions, run modes, cancel, the administrator refusal and the exit
// status a run ends with.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "core/result_codes.h"
#include "engine/ox_command_line.h"
#include "engine/ox_engine_platform.h"
#include "engine/ox_setup_exec.h"
#include "script/ox_setup_info.h"
#include "tests/engine/driver_fixture.h"
#include "tests/engine/stand_in_actions.h"

using drivertest::DriverRun;
using drivertest::FakePlatform;
using drivertest::ScriptText;

namespace {

std::string InstallList(const std::string& actions) {
  return "  <Action name=\"Insall\">" + actions + "</Action>\n";
}

const char kFinishOk[] = "  <Action name=\"Install Finish\"><File id=\"finish\"/></Action>\n";

using Ids = std::vector<std::string>;

TEST(DriverPolicy, FailuresStopOrGoOnByElementName) {
  struct Case {
    const char* what;
    std::string actions;
    int answer;
    uint32_t result;
    Ids executed;
  };
  const Case cases[] = {
      {"a failing KillProcess goes on",
       "<KillProcess id=\"k\" result=\"5\"/><File id=\"f\"/>",
       1,
       OX_OK,
       {"k", "f"}},
      {"a failing File stops",
       "<File id=\"f\" result=\"5\"/><DelDir id=\"d\"/>",
       0,
       OX_E_ACTION_STOPPED,
       {"f"}},
      {"DelRegister answering 2 goes on",
       "<DelRegister id=\"r\" result=\"2\"/><File id=\"f\"/>",
       1,
       OX_OK,
       {"r", "f"}},
      {"DelRegister answering 5 stops",
       "<DelRegister id=\"r\" result=\"5\"/><File id=\"f\"/>",
       0,
       OX_E_ACTION_STOPPED,
       {"r"}},
      {"trusted sites and the task go on",
       "<AddTrustedSite id=\"a\" result=\"2147500033\"/><DelTrustedSite id=\"b\" result=\"1\"/>"
       "<SetAppTaskScheduler id=\"c\" result=\"5\"/><File id=\"f\"/>",
       1,
       OX_OK,
       {"a", "b", "c", "f"}},
      {"a failing StartProcess stops",
       "<StartProcess id=\"s\" result=\"2\"/><File id=\"f\"/>",
       0,
       OX_E_ACTION_STOPPED,
       {"s"}},
      {"an engine code from File stops",
       "<File id=\"f\" result=\"3764387847\"/><File id=\"g\"/>",
       0,
       OX_E_ACTION_STOPPED,
       {"f"}},
  };
  for (const Case& c : cases) {
    DriverRun run(ScriptText(InstallList(c.actions)), 0);
    ASSERT_TRUE(run.Loaded()) << c.what << ": " << std::hex << run.LoadResult();
    EXPECT_EQ(c.answer, run.RunMain()) << c.what;
    EXPECT_EQ(c.result, run.exec->LastResult()) << c.what;
    EXPECT_EQ(c.executed, standin::Executed()) << c.what;
    EXPECT_EQ(0, standin::Alive()) << c.what << ": every action is disposed of";
  }
}

TEST(DriverPolicy, ExcusedFailuresAreReportedAsExcused) {
  DriverRun run(ScriptText(InstallList("<KillProcess result=\"5\"/><File/>")), 0);
  ASSERT_TRUE(run.Loaded());
  ASSERT_EQ(1, run.RunMain());
  ASSERT_EQ(4u, run.recorder.steps.size());
  EXPECT_FALSE(run.recorder.steps[0].excused);  // described, not run yet
  EXPECT_TRUE(run.recorder.steps[1].excused);   // KillProcess failed, the run goes on
  EXPECT_EQ(5u, run.recorder.steps[1].result);
  EXPECT_FALSE(run.recorder.steps[3].excused);  // File succeeded
  EXPECT_EQ(L"KillProcess step", run.recorder.steps[0].description);
}

TEST(DriverProgress, FourActionsReachFullAfterTheThird) {
  DriverRun run(ScriptText(InstallList("<File id=\"1\"/><File id=\"2\"/><File id=\"3\"/><File id=\"4\"/>")),
                0);
  ASSERT_TRUE(run.Loaded());
  ASSERT_EQ(1, run.RunMain());
  const uint32_t expected[] = {0, 25, 25, 50, 50, 100, 100, 100};
  ASSERT_EQ(8u, run.recorder.steps.size());
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(expected[i], run.recorder.steps[i].percent) << "report " << i;
    EXPECT_EQ(i % 2 == 1, run.recorder.steps[i].executed) << "report " << i;
  }
  // The bar was shown and ended full.
  ASSERT_FALSE(run.recorder.progress.empty());
  EXPECT_EQ(100u, run.recorder.progress.back());
}

TEST(DriverProgress, WithoutDialogTheFailurePolicyStillHolds) {
  DriverRun run(ScriptText(InstallList("<File id=\"a\" result=\"5\"/><File id=\"b\"/>")), 0);
  ASSERT_TRUE(run.Loaded());
  EXPECT_EQ(0, run.RunMain(false));
  EXPECT_EQ(OX_E_ACTION_STOPPED, run.exec->LastResult());
  EXPECT_EQ(Ids{"a"}, standin::Executed());
  ASSERT_FALSE(FakePlatform::messages.empty());
  EXPECT_EQ(L"Ptr is NULL", FakePlatform::messages[0].text);
  EXPECT_EQ(L"File", FakePlatform::messages[0].caption);
  EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), FakePlatform::messages[0].flags);
}

TEST(DriverLists, UnknownElementStopsMainListAndIsSkippedInFinishList) {
  const std::string lists =
      InstallList("<File id=\"a\"/><Unknown id=\"u\"/><file id=\"lower\"/><File id=\"b\"/>") +
      "  <Action name=\"Install Finish\"><Unknown id=\"u\"/><file id=\"lower\"/><File id=\"c\"/></Action>\n";
  DriverRun run(ScriptText(lists), 0);
  ASSERT_TRUE(run.Loaded());
  EXPECT_EQ(0, run.RunMain());
  EXPECT_EQ(OX_E_NOT_FOUND, run.exec->LastResult());
  EXPECT_EQ(Ids{"a"}, standin::Executed());
  ASSERT_FALSE(run.recorder.steps.empty());
  EXPECT_EQ(L"Unknown", run.recorder.steps.back().action);
  EXPECT_EQ(0xFFFFFFFFu, run.recorder.steps.back().result);

  standin::Executed().clear();
  EXPECT_EQ(OX_OK, run.exec->RunFinishList());
  EXPECT_EQ(Ids{"c"}, standin::Executed());
}

TEST(DriverLists, MissingDescriptionsStopBeforeAnyAction) {
  DriverRun run(ScriptText(InstallList("<File id=\"a\"/>"), false), 0);
  ASSERT_TRUE(run.Loaded());
  EXPECT_EQ(0, run.RunMain());
  EXPECT_EQ(OX_E_NOT_FOUND, run.exec->LastResult());
  EXPECT_TRUE(standin::Executed().empty());
}

TEST(DriverLists, FailingDescribeStopsAndDisposesOfTheAction) {
  const std::string lists =
      "  <ActionDescString><File><en_us>Copy</en_us><zh_cn>Copy</zh_cn><zh_tw>Copy</zh_tw></File>"
      "</ActionDescString>\n" +
      InstallList("<File id=\"a\"/><DelDir id=\"d\"/><File id=\"b\"/>");
  DriverRun run(ScriptText(lists, false), 0);
  ASSERT_TRUE(run.Loaded());
  EXPECT_EQ(0, run.RunMain());
  EXPECT_EQ(OX_E_NO_DESCRIPTION, run.exec->LastResult());
  EXPECT_EQ(Ids{"a"}, standin::Executed());
  EXPECT_EQ(0, standin::Alive());
  // The observer hears of the step that could not be described.
  ASSERT_FALSE(run.recorder.steps.empty());
  const drivertest::Step& last = run.recorder.steps.back();
  EXPECT_EQ(L"DelDir", last.action);
  EXPECT_FALSE(last.executed);
  EXPECT_EQ(OX_E_NO_DESCRIPTION, last.result);
}

TEST(DriverLists, EachStepSaysWhetherItLeftAFileForTheRestart) {
  const std::string lists = InstallList("<File id=\"a\"/><File id=\"b\" reboot=\"true\"/><File id=\"c\"/>") +
                            "  <Action name=\"Install Finish\"><DelDir id=\"f\" reboot=\"true\"/>"
                            "<DelDir id=\"g\"/></Action>\n";
  DriverRun run(ScriptText(lists), 0);
  ASSERT_TRUE(run.Loaded());
  ASSERT_EQ(1, run.RunMain());
  ASSERT_EQ(OX_OK, run.exec->RunFinishList());
  std::vector<std::pair<std::wstring, bool>> executed;
  for (const drivertest::Step& step : run.recorder.steps) {
    if (step.executed) executed.emplace_back(step.action, step.leftForRestart);
  }
  const std::vector<std::pair<std::wstring, bool>> expected = {
      {L"File", false}, {L"File", true}, {L"File", false}, {L"DelDir", true}, {L"DelDir", false}};
  EXPECT_EQ(expected, executed);
  EXPECT_EQ(OX_EXIT_RESTART_NEEDED, run.exec->ExitStatus());
}

TEST(DriverLists, ModesWithoutListsFail) {
  const std::string lists = InstallList("<File id=\"a\"/>") + kFinishOk +
                            "  <Action name=\"Uninstall\"><File id=\"u\"/></Action>\n";
  for (int32_t mode : {1, 2}) {
    DriverRun run(ScriptText(lists), mode);
    ASSERT_TRUE(run.Loaded());
    EXPECT_EQ(0, run.RunMain()) << "mode " << mode;
    EXPECT_EQ(OX_E_NOT_FOUND, run.exec->LastResult()) << "mode " << mode;
    EXPECT_NE(OX_OK, run.exec->RunFinishList()) << "mode " << mode;
    EXPECT_TRUE(standin::Executed().empty()) << "mode " << mode;
    EXPECT_EQ(OX_EXIT_FAILURE, run.exec->ExitStatus()) << "mode " << mode;
  }
}

TEST(DriverLists, UninstallModeRunsTheUninstallLists) {
  const std::string lists = InstallList("<File id=\"i\"/>") + kFinishOk +
                            "  <Action name=\"Uninstall\"><DelFile id=\"u\"/></Action>\n"
                            "  <Action name=\"Uninstall Finish\"><DelDir id=\"uf\"/></Action>\n";
  DriverRun run(ScriptText(lists), 4);
  ASSERT_TRUE(run.Loaded());
  EXPECT_EQ(1, run.RunMain());
  EXPECT_EQ(OX_OK, run.exec->RunFinishList());
  EXPECT_EQ((Ids{"u", "uf"}), standin::Executed());
  EXPECT_EQ(OX_EXIT_SUCCESS, run.exec->ExitStatus());
}

TEST(DriverCancel, CancelBetweenActionsStopsTheListAndReportsTheCancel) {
  DriverRun run(ScriptText(InstallList("<File id=\"a\" cancel=\"true\"/><File id=\"b\"/>") + kFinishOk), 0);
  ASSERT_TRUE(run.Loaded());
  run.RunMain();
  EXPECT_EQ(Ids{"a"}, standin::Executed());
  EXPECT_EQ(OX_EXIT_USER_CANCELLED, run.exec->ExitStatus());
}

TEST(DriverCancel, CancelBeforeTheStartRunsNothing) {
  DriverRun run(ScriptText(InstallList("<File id=\"a\"/>") + kFinishOk), 0);
  ASSERT_TRUE(run.Loaded());
  run.exec->NoteUserCancelled();
  EXPECT_EQ(1, run.RunMain());
  EXPECT_EQ(OX_OK, run.exec->RunFinishList());
  EXPECT_TRUE(standin::Executed().empty());
  EXPECT_EQ(OX_EXIT_USER_CANCELLED, run.exec->ExitStatus());
}

TEST(DriverAdministrator, RefusalShowsTheMessageAndRunsNothing) {
  struct Case {
    const char* what;
    std::string strings;
    const wchar_t* text;
  };
  const Case cases[] = {
      {"the script's text",
       "<IDS_NEED_ADMIN><zh_cn>Admin!</zh_cn><zh_tw>Admin!</zh_tw><en_us>Admin!</en_us></IDS_NEED_ADMIN>",
       L"Admin!"},
      {"the built-in text", "", L"The program need administrator privileges for running!"},
  };
  for (const Case& c : cases) {
    DriverRun run(ScriptText(InstallList("<File id=\"a\"/>") + kFinishOk, true, c.strings), 0);
    ASSERT_TRUE(run.Loaded()) << c.what;
    FakePlatform::admin = 0;
    EXPECT_EQ(0, run.RunMain()) << c.what;
    EXPECT_EQ(OX_E_FAIL, run.exec->LastResult()) << c.what;
    EXPECT_TRUE(standin::Executed().empty()) << c.what;
    ASSERT_EQ(1u, FakePlatform::messages.size()) << c.what;
    EXPECT_EQ(c.text, FakePlatform::messages[0].text) << c.what;
    EXPECT_EQ(L"Driver Test", FakePlatform::messages[0].caption) << c.what;
    EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), FakePlatform::messages[0].flags) << c.what;
    run.exec->RunFinishList();
    EXPECT_EQ(OX_EXIT_FAILURE, run.exec->ExitStatus()) << c.what;
  }
}

TEST(DriverAdministrator, SilentRunsShowNoMessages) {
  struct Case {
    const char* what;
    int32_t mode;
    uint32_t silent;
    size_t messages;
  };
  const Case cases[] = {
      {"silent install", 0, 1, 0},
      {"silent uninstall", 4, 1, 0},
      {"silent repair keeps its dialog and messages", 1, 1, 1},
      {"interactive install", 0, 0, 1},
  };
  const std::string lists =
      InstallList("<File id=\"a\"/>") + "  <Action name=\"Uninstall\"><File id=\"u\"/></Action>\n";
  for (const Case& c : cases) {
    DriverRun run(ScriptText(lists), c.mode, c.silent);
    ASSERT_TRUE(run.Loaded()) << c.what;
    FakePlatform::admin = 0;
    EXPECT_EQ(0, run.RunMain()) << c.what;
    EXPECT_TRUE(standin::Executed().empty()) << c.what;
    EXPECT_EQ(c.messages, FakePlatform::messages.size()) << c.what;
    // Shown or not, the observer (the install log) keeps the text.
    ASSERT_EQ(1u, run.recorder.messages.size()) << c.what;
    EXPECT_EQ(L"The program need administrator privileges for running!", run.recorder.messages[0].first)
        << c.what;
    EXPECT_EQ(c.messages == 1, run.recorder.messages[0].second) << c.what;
    EXPECT_EQ(OX_EXIT_FAILURE, run.exec->ExitStatus()) << c.what;
  }
  // Without a dialog: a silent run stops on the failure without "Ptr is NULL".
  DriverRun run(ScriptText(InstallList("<File id=\"a\" result=\"5\"/><File id=\"b\"/>")), 0, 1);
  ASSERT_TRUE(run.Loaded());
  EXPECT_EQ(0, run.RunMain(false));
  EXPECT_EQ(Ids{"a"}, standin::Executed());
  EXPECT_TRUE(FakePlatform::messages.empty());
}

TEST(DriverAdministrator, RealCheckAgreesWithTheShell) {
  // Wine always runs programs elevated (both answer 1); a Windows user
  // without elevation gets 0 from both.
  EXPECT_EQ(IsUserAnAdmin() ? 1u : 0u, OxIsProcessAdministrator());
  EXPECT_EQ(&OxIsProcessAdministrator, OxRealEnginePlatform().IsAdministrator);
}

TEST(DriverExitStatus, RunsEndWithTheCodesDeploymentToolsKnow) {
  struct Case {
    const char* what;
    std::string lists;
    uint32_t exitCode;
  };
  const Case cases[] = {
      {"success", InstallList("<File/>") + kFinishOk, OX_EXIT_SUCCESS},
      {"a file left for the restart", InstallList("<File reboot=\"true\"/>") + kFinishOk,
       OX_EXIT_RESTART_NEEDED},
      {"a failed main list", InstallList("<File result=\"5\"/>") + kFinishOk, OX_EXIT_FAILURE},
      {"a failed finishing list",
       InstallList("<File/>") + "  <Action name=\"Install Finish\"><File result=\"5\"/></Action>\n",
       OX_EXIT_FAILURE},
      {"an excused failure", InstallList("<KillProcess result=\"5\"/>") + kFinishOk, OX_EXIT_SUCCESS},
      {"no finishing list", InstallList("<File/>"), OX_EXIT_SUCCESS},
      {"no finishing list, a restart", InstallList("<File reboot=\"true\"/>"), OX_EXIT_RESTART_NEEDED},
      {"no finishing list after a failed main list", InstallList("<File result=\"5\"/>"), OX_EXIT_FAILURE},
      {"an empty finishing list", InstallList("<File/>") + "  <Action name=\"Install Finish\"/>\n",
       OX_EXIT_SUCCESS},
  };
  for (const Case& c : cases) {
    DriverRun run(ScriptText(c.lists), 0);
    ASSERT_TRUE(run.Loaded()) << c.what;
    run.RunMain();
    run.exec->RunFinishList();
    EXPECT_EQ(c.exitCode, run.exec->ExitStatus()) << c.what;
  }
}

TEST(DriverExitStatus, AnAbsentFinishingListLeavesTheResultToTheMainList) {
  for (int32_t mode : {0, 4}) {
    const std::string lists =
        InstallList("<File id=\"i\"/>") + "  <Action name=\"Uninstall\"><DelFile id=\"u\"/></Action>\n";
    DriverRun run(ScriptText(lists), mode);
    ASSERT_TRUE(run.Loaded()) << "mode " << mode;
    ASSERT_EQ(1, run.RunMain()) << "mode " << mode;
    EXPECT_NE(OX_OK, run.exec->RunFinishList()) << "mode " << mode << ": nothing to finish";
    EXPECT_EQ(OX_OK, run.exec->LastResult()) << "mode " << mode << ": no failure to report";
    ASSERT_EQ(2u, run.recorder.ends.size()) << "mode " << mode;
    EXPECT_EQ(OX_E_NOT_FOUND, run.recorder.ends[1].second) << "mode " << mode;
    EXPECT_EQ(OX_EXIT_SUCCESS, run.exec->ExitStatus()) << "mode " << mode;
  }
}

TEST(DriverCancel, ACancelAfterTheMainListKeepsItsResult) {
  struct Case {
    const char* what;
    std::string lists;
    bool runFinish;
    Ids executed;
    uint32_t exitCode;
  };
  const std::string finish = "  <Action name=\"Install Finish\"><DelDir id=\"fin\"/></Action>\n";
  const Case cases[] = {
      {"a window closed after a successful list",
       InstallList("<File id=\"a\"/>") + finish,
       false,
       {"a"},
       OX_EXIT_SUCCESS},
      {"a window closed after a failed list",
       InstallList("<File id=\"a\" result=\"5\"/>") + finish,
       false,
       {"a"},
       OX_EXIT_FAILURE},
      {"a window closed after a list that left a file",
       InstallList("<File id=\"a\" reboot=\"true\"/>"),
       false,
       {"a"},
       OX_EXIT_RESTART_NEEDED},
      {"a cancel that keeps the finishing list from running",
       InstallList("<File id=\"a\"/>") + finish,
       true,
       {"a"},
       OX_EXIT_USER_CANCELLED},
  };
  for (const Case& c : cases) {
    DriverRun run(ScriptText(c.lists), 0);
    ASSERT_TRUE(run.Loaded()) << c.what;
    run.RunMain();
    run.exec->NoteUserCancelled();
    if (c.runFinish) {
      EXPECT_EQ(OX_OK, run.exec->RunFinishList()) << c.what;
    }
    EXPECT_EQ(c.executed, standin::Executed()) << c.what;
    EXPECT_EQ(c.exitCode, run.exec->ExitStatus()) << c.what;
  }
}

TEST(DriverExitStatus, OutcomeTable) {
  struct Case {
    const char* what;
    OxRunOutcome outcome;
    uint32_t exitCode;
  };
  auto outcome = [](bool handedOver, bool handOverFailed, bool another, bool cancelled, bool failed,
                    bool succeeded, bool restart) {
    OxRunOutcome o;
    o.handedOver = handedOver;
    o.handOverFailed = handOverFailed;
    o.anotherInstance = another;
    o.cancelled = cancelled;
    o.failed = failed;
    o.mainListSucceeded = succeeded;
    o.restartNeeded = restart;
    return o;
  };
  const Case cases[] = {
      {"success", outcome(0, 0, 0, 0, 0, 1, 0), 0},
      {"success with restart", outcome(0, 0, 0, 0, 0, 1, 1), 3010},
      {"cancelled", outcome(0, 0, 0, 1, 0, 0, 0), 1602},
      {"cancelled after a failure", outcome(0, 0, 0, 1, 1, 0, 0), 1602},
      {"another instance", outcome(0, 0, 1, 0, 1, 0, 0), 1618},
      {"failed", outcome(0, 0, 0, 0, 1, 0, 0), 1603},
      {"failed with restart", outcome(0, 0, 0, 0, 1, 1, 1), 1603},
      {"never ran", outcome(0, 0, 0, 0, 0, 0, 0), 1603},
      {"handed over to the copy", outcome(1, 0, 0, 0, 0, 0, 0), 0},
      {"hand-over failed", outcome(0, 1, 0, 0, 0, 0, 0), 1603},
  };
  for (const Case& c : cases) EXPECT_EQ(c.exitCode, OxExitStatusOf(c.outcome)) << c.what;
}

}  // namespace

namespace {

TEST(DriverContext, CommandLineFillsTheContextAndTheRecord) {
  wchar_t start[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, start);
  std::wstring startDirectory = start;
  if (startDirectory.back() != L'\\') startDirectory += L'\\';
  struct Case {
    const char* what;
    int32_t mode, recordMode;
    uint32_t silent, copy, removal;
    const wchar_t* log;
    std::wstring expectedLog;
  };
  const Case cases[] = {
      {"install", 0, 0, 0, 0, 1, nullptr, L""},
      {"silent uninstall copy", 4, 4, 1, 1, 1, L"logs\\run.log", startDirectory + L"logs\\run.log"},
      {"repair with an absolute log", 1, 1, 0, 0, 1, L"C:\\logs\\x.log", L"C:\\logs\\x.log"},
      {"a path without backslash", 0, 2, 0, 0, 1, nullptr, L""},
  };
  for (const Case& c : cases) {
    SetCurrentDirectoryW(start);
    COxSetupExec exec;
    OxCommandLineChoice choice;
    choice.mode = static_cast<OxRunMode>(c.mode);
    choice.recordMode = static_cast<OxRunMode>(c.recordMode);
    choice.silent = c.silent;
    choice.uninstallCopy = c.copy;
    choice.selfRemovalAllowed = c.removal;
    choice.logPath = c.log;
    bool startedCopy = true;
    EXPECT_EQ(OX_OK, exec.ApplyCommandLine(choice, &startedCopy)) << c.what;
    EXPECT_FALSE(startedCopy) << c.what;
    EXPECT_EQ(c.mode, exec.Mode()) << c.what;
    EXPECT_EQ(c.recordMode, exec.SetupInfo().runMode) << c.what;
    EXPECT_EQ(static_cast<int32_t>(c.silent), exec.SetupInfo().silent) << c.what;
    EXPECT_EQ(c.copy, exec.UninstallCopy()) << c.what;
    EXPECT_EQ(c.removal, exec.SelfRemovalAllowed()) << c.what;
    EXPECT_EQ(c.expectedLog, exec.LogPath()) << c.what;
    EXPECT_EQ(36u, exec.SetupInfo().runId.WideLength()) << c.what << ": a fresh run identifier";
    // The running file is the test binary: no self-removal at the end.
    exec.SetRunContext(OX_MODE_INSTALL, 0, 0, 0);
  }
  SetCurrentDirectoryW(start);
}

}  // namespace

namespace {

TEST(DriverRollback, AnUninstallListAcceptsTheAttributeAndIsNotRolledBack) {
  const std::string lists = InstallList("<File id=\"i\"/>") + kFinishOk +
                            "  <Action name=\"Uninstall\" Rollback=\"true\"><DelFile id=\"u\"/>"
                            "<DelDir id=\"v\" result=\"5\"/></Action>\n";
  DriverRun run(ScriptText(lists), 4);
  ASSERT_TRUE(run.Loaded());
  EXPECT_EQ(0, run.RunMain());
  EXPECT_EQ((Ids{"u", "v"}), standin::Executed());
  EXPECT_FALSE(run.exec->Outcome().rolledBack);
  ASSERT_EQ(1u, run.recorder.rollback.size());
  EXPECT_NE(std::wstring::npos, run.recorder.rollback[0].find(L"ignored, an uninstall is not rolled back"));
}

TEST(DriverRollback, WithoutTheAttributeNothingIsJournalledOrUndone) {
  struct Case {
    const char* what;
    std::string list;
    uint32_t exitStatus;
  };
  const Case cases[] = {
      {"a failure", InstallList("<File id=\"a\"/><File id=\"b\" result=\"5\"/>"), OX_EXIT_FAILURE},
      {"a cancel", InstallList("<File id=\"a\" cancel=\"true\"/><File id=\"b\"/>"), OX_EXIT_USER_CANCELLED},
      {"Rollback=\"false\"",
       "  <Action name=\"Insall\" Rollback=\"false\"><File id=\"a\" result=\"5\"/></Action>\n",
       OX_EXIT_FAILURE},
  };
  for (const Case& c : cases) {
    DriverRun run(ScriptText(c.list + kFinishOk), 0);
    ASSERT_TRUE(run.Loaded()) << c.what;
    run.RunMain();
    EXPECT_FALSE(run.exec->Outcome().rolledBack) << c.what;
    EXPECT_TRUE(run.recorder.rollback.empty()) << c.what;
    EXPECT_EQ(c.exitStatus, run.exec->ExitStatus()) << c.what;
  }
}

TEST(DriverRollback, AnInstallListThatCannotKeepAJournalDoesNotStart) {
  // The fixture's driver was never prepared: it has no work directory.
  DriverRun run(ScriptText("  <Action name=\"Insall\" Rollback=\"true\"><File id=\"a\"/></Action>\n" +
                           std::string(kFinishOk)),
                0);
  ASSERT_TRUE(run.Loaded());
  EXPECT_EQ(0, run.RunMain());
  EXPECT_TRUE(standin::Executed().empty());
  EXPECT_EQ(OX_EXIT_FAILURE, run.exec->ExitStatus());
}

}  // namespace
