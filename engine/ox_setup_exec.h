// The execution driver: one run of the installer from preparation to the
// process's exit status. The application and its dialog drive it in this
// order:
//
//   HandleCmdLine          (installed uninstaller: its copy is started; stop here)
//   Prepare                (dialog start-up; failure closes the dialog)
//   AcquireInstanceGuard   (failure: the "another instance" message)
//   CheckInstalledVersion  (install mode, not silent: the version question)
//   RunMainList            (worker thread; RequestCancel from the dialog)
//   RunFinishList          (Finish, or the worker in silent mode)
//   ReleaseRunResources    (Finish, or the worker in silent mode)
//   Cleanup                (after the last window is destroyed: starts the
//                           self-removal, so it must be the last step)
//   ExitStatus             (the process's exit code)
//
// The dialog reports what only it knows with NoteUserCancelled (Cancel, No to
// the version question) and NoteFailure (a missing dialog text).
#pragma once

#include <windows.h>

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>

#include "engine/ox_command_line.h"
#include "engine/ox_engine_platform.h"
#include "engine/ox_run_observer.h"

class COxText;
class COxSetupInfo;
class COxSetupStatus;
class COxXmlConfigItem;
class COxXmlConfigScript;
class IOxAction;
class IOxActionFactory;
class IOxData;
struct OxCommandLineChoice;
class OxPreparedPackage;

// Exit codes that deployment tools understand.
constexpr uint32_t OX_EXIT_SUCCESS = 0;
constexpr uint32_t OX_EXIT_RESTART_NEEDED = 3010;
constexpr uint32_t OX_EXIT_USER_CANCELLED = 1602;
constexpr uint32_t OX_EXIT_FAILURE = 1603;
constexpr uint32_t OX_EXIT_ANOTHER_INSTANCE = 1618;

// The tag under which the dialog puts its window handle (4 bytes) into the
// store given to RunMainList. Its progress bar hears of the run through the
// observer (OnProgress).
constexpr uint16_t OX_DATA_TAG_DIALOG = 20;

struct OxSetupExecOptions {
  // nullptr: the real administrator check and message box.
  const OxEnginePlatform* platform = nullptr;
  // Taken over by the driver; nullptr: a factory of the built-in actions.
  IOxActionFactory* factory = nullptr;
  // The module whose resource holds the package; nullptr: this executable.
  HMODULE packageModule = nullptr;
};

// What a run came to, for the exit status.
struct OxRunOutcome {
  bool handedOver = false;      // the installed uninstaller's copy was started
  bool handOverFailed = false;  // it could not be
  bool anotherInstance = false;
  bool cancelled = false;
  bool failed = false;  // any other failure
  bool mainListSucceeded = false;
  bool restartNeeded = false;
  // The install list declared Rollback="true" and stopped on a failure or a
  // cancel: what it had done was undone, and it did not end in an install.
  bool rolledBack = false;
  bool rollbackIncomplete = false;  // at least one undo failed (the log says which)
};

// The exit status of a run: 1618 another instance, 1602 cancelled, 1603 any
// failure or a run that never got to succeed, 3010 success with a file left
// for the restart, else 0. The installed uninstaller's hand-over ends with 0
// once the copy runs, 1603 when it could not be started.
uint32_t OxExitStatusOf(const OxRunOutcome& outcome);

class COxSetupExec {
 public:
  explicit COxSetupExec(const OxSetupExecOptions& options = OxSetupExecOptions());
  virtual ~COxSetupExec();
  COxSetupExec(const COxSetupExec&) = delete;
  COxSetupExec& operator=(const COxSetupExec&) = delete;

  // --- run context -------------------------------------------------------
  // Parses GetCommandLineW; startedCopy := true when the installed
  // uninstaller's mode tried to hand over to its copy. OX_OK, or why the copy
  // could not be started (or the command line not be read).
  uint32_t HandleCmdLine(bool* startedCopy);
  // The same from an already parsed command line.
  uint32_t ApplyCommandLine(const OxCommandLineChoice& choice, bool* startedCopy);
  // Sets the context and the setup record directly (tests, embedders).
  void SetRunContext(OxRunMode mode, bool silent, bool uninstallCopy, bool selfRemovalAllowed);
  OxRunMode Mode() const { return mode_; }
  bool Silent() const { return silent_; }
  // Whether this run is silent: a silent switch with an install, an uninstall
  // or the installed uninstaller's hand-over. /REPAIR and /UPGRADE show their
  // dialog even with a silent switch. Nobody answers a message box in a
  // silent run, and its dialog stays invisible.
  bool IsSilentRun() const { return OxIsSilentRun(mode_, silent_); }
  bool UninstallCopy() const { return uninstallCopy_; }
  bool SelfRemovalAllowed() const { return selfRemovalAllowed_; }
  // The "/LOG" path of the command line, made absolute against the directory
  // the process started in; empty when none was given.
  const wchar_t* LogPath() const;
  // "/D=" or "/DIR=" of the command line as typed; nullptr when not given.
  const wchar_t* CommandLineInstallDir() const;

  COxSetupInfo& SetupInfo() { return *setupInfo_; }
  COxXmlConfigScript& Script() { return *script_; }
  IOxActionFactory& Factory() { return *factory_; }
  // A script value (dialog texts, product fields); OX_E_NOT_FOUND when absent.
  uint32_t GetScriptText(const char* name, COxText* out) const;

  void SetObserver(IOxRunObserver* observer) { observer_ = observer; }
  IOxRunObserver* Observer() const { return observer_; }

  // --- a run ---------------------------------------------------------------
  // OX_OK once prepared (work directory made, package extracted, script
  // loaded and expanded, product fields read), else why not (LastResult too).
  uint32_t Prepare();
  // OX_OK when this is the only instance for the product code;
  // ERROR_ALREADY_EXISTS when another instance holds the guard (the outcome
  // says anotherInstance), else why the guard could not be made.
  uint32_t AcquireInstanceGuard();
  // True and the comparison (-1 installed lower, 0 equal, 1 higher) when the
  // product is installed; false when no installed version was found.
  bool CheckInstalledVersion(int32_t* comparison);
  // The main list of the run mode; store holds the dialog (tag 20). OX_OK
  // when it ran to its end, else the code it stopped with (LastResult).
  uint32_t RunMainList(IOxData* store);
  // The finishing list of the run mode: OX_OK when it ran to its end.
  // OX_E_NOT_FOUND when the script has no such list, which leaves the run's
  // outcome to its main list; OX_E_ACTION_STOPPED when the main list was
  // undone, so there is nothing to finish.
  uint32_t RunFinishList();
  // Whether the main list of the run mode asks for a rollback (an install
  // list with Rollback="true"): a cancel during it is then undone, so the
  // dialog may offer Cancel while it runs.
  bool MainListRollsBack() const;
  // Stops the main list before its next action. Any thread.
  void RequestCancel() { cancel_.store(true); }
  bool CancelRequested() const { return cancel_.load(); }
  // The result code of the last step that failed (0 when none did).
  uint32_t LastResult() const { return lastResult_; }
  // What a failed preparation refused, in words, for the log (a script too
  // deep, not UTF-8, without a product code); empty when the code says all.
  const wchar_t* PreparationProblem() const;
  // After a failed main list: the failing step's description, the reason in
  // the system's words, and the log's path when there is a log, one a line;
  // empty when no step failed.
  std::wstring FailureSummary() const;

  // --- the dialog's own outcome --------------------------------------------
  // Cancel, or No to the version question. After the main list has ended it
  // leaves that list's result, unless it keeps the finishing list from running.
  void NoteUserCancelled();
  // A failure of the application's own (its window, its worker thread);
  // result, when not 0, becomes LastResult so that the log names the error.
  void NoteFailure(uint32_t result = 0) {
    outcome_.failed = true;
    if (result != 0) lastResult_ = result;
  }

  // --- the end of a run ----------------------------------------------------
  // Releases the instance guard and removes the work directory.
  void ReleaseRunResources();
  // ReleaseRunResources, then RemoveOwnFile. Runs again from the destructor.
  void Cleanup();
  // After an uninstall, has a command interpreter delete this executable once
  // the process has ended. Runs once per process; OX_OK done or not needed.
  uint32_t RemoveOwnFile();
  // The installed uninstaller's mode: copies this executable to the temporary
  // directory and starts the copy in uninstall mode. OX_OK started.
  uint32_t StartUninstallCopy();
  // The temporary directory for the work directory and the uninstall copy;
  // OX_E_FAIL when there is none.
  uint32_t ChooseTempDirectory(COxText* out);

  // The outcome so far and the exit status it gives.
  OxRunOutcome Outcome() const;
  uint32_t ExitStatus() const { return OxExitStatusOf(Outcome()); }
  // The restart need reported by the actions of this run.
  bool RestartNeeded() const;

  // The work directory this run created ("...\OxKeyPackage_XXXXXXXX\"),
  // empty before Prepare made it.
  const wchar_t* WorkDirectory() const;
  // Why the package could not be unpacked (the entry at fault and, for a
  // damaged package, that it must be downloaded again); empty otherwise.
  const wchar_t* PackageProblem() const;
  // Whether the engine has shown the user a message of its own (a refused
  // install folder, say): the dialog then adds no second one.
  bool UserWasTold() const;

 private:
  struct Impl;
  uint32_t PrepareSteps();
  uint32_t NotePackageProblem(const OxPreparedPackage& package, uint32_t rc);
  uint32_t MakeWorkDirectory();
  uint32_t RunMainListSteps(IOxData* store);
  uint32_t RunFinishListSteps(bool* listFound, bool* cutByCancel);
  bool ProgressGoesOn(IOxData* store, const COxSetupStatus& status, const wchar_t* listName, uint32_t index,
                      bool leftForRestart = false);
  uint32_t ExecuteStep(IOxAction* action, bool* leftForRestart);
  // The rollback journal of a list that asks for one: made before the first
  // step (OX_OK when the list does not ask), ended after the last.
  uint32_t StartJournal(COxXmlConfigItem* list, const wchar_t* listName);
  void EndJournal(bool undo, const wchar_t* listName);
  // Journals that earlier runs of this product left: undone first.
  void RecoverInterruptedRuns();
  void Report(const std::wstring& line);
  // A message box, unless the run is silent; the observer hears it either way.
  void Tell(const wchar_t* text, const wchar_t* caption);
  // Keeps the step that stopped the main list and why, for FailureSummary.
  void RememberFailure(const wchar_t* actionName, const wchar_t* description, uint32_t result,
                       const wchar_t* failure);
  void RefreshShellIcons();
  bool SelfRemovalDue() const;
  bool MessagesSuppressed() const;
  void SetLogPath(const wchar_t* path);
  // The folder of "/D=" (checked before anything is unpacked), else, for an
  // install or uninstall, the one the last install recorded, replaces the
  // script's InstallDir; the script is then expanded again.
  uint32_t CheckCommandLineInstallFolder();
  uint32_t ChooseInstallFolder();
  bool RecordedInstallFolder(std::wstring* folder);
  // At the end of a successful main list: the records an install leaves
  // (the folder, and the uninstall record when the script asks for it), or
  // their removal after an uninstall.
  uint32_t UpdateInstallRecords();
  uint32_t RecordInstall();
  uint32_t ForgetInstall();
  bool ScriptAsksForUninstallEntry() const;
  void Note(const wchar_t* format, ...);

  const OxEnginePlatform* platform_;
  HMODULE packageModule_;
  std::unique_ptr<COxXmlConfigScript> script_;
  uint32_t languageCode_ = 1;
  std::unique_ptr<IOxActionFactory> factory_;
  std::unique_ptr<COxSetupInfo> setupInfo_;
  HANDLE instanceMutex_ = nullptr;
  std::atomic<bool> cancel_{false};
  bool selfRemovalAllowed_ = true;
  bool uninstallCopy_ = false;
  OxRunMode mode_ = OX_MODE_PARSING;
  bool silent_ = false;
  bool commonStarted_ = false;
  std::unique_ptr<Impl> impl_;
  IOxRunObserver* observer_ = nullptr;
  uint32_t lastResult_ = 0;
  OxRunOutcome outcome_;
  bool uninstallListRan_ = false;
  // Set once the main list has ended: a cancel after that changes nothing
  // it could stop, so it does not turn the list's result into a cancel.
  std::atomic<bool> mainListEnded_{false};
  std::atomic<bool> ownFileHandled_{false};
};
