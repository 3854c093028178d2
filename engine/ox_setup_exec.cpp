#include "engine/ox_setup_exec.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <string>

#include "actions/action_registry.h"
#include "actions/fs/ox_fs.h"
#include "actions/registry/ox_registry.h"
#include "core/result_codes.h"
#include "engine/ox_command_line.h"
#include "engine/ox_setup_exec_impl.h"
#include "engine/ox_temp_dir.h"
#include "engine/ox_work_directory.h"
#include "script/ox_action_factory.h"
#include "script/ox_setup_info.h"
#include "script/ox_text.h"
#include "script/ox_xml_config_script.h"
#include "support/ox_common.h"
#include "support/ox_failure_context.h"
#include "support/ox_named_mutex.h"

namespace {

const wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const wchar_t kWorkDirectoryPrefix[] = L"OxKeyPackage_";
const char kScriptPath[] = "PackageFiles\\SetupScript.xml";
const wchar_t kScriptPackagePath[] = L"\\PackageFiles\\SetupScript.xml";

}  // namespace

uint32_t OxExitStatusOf(const OxRunOutcome& outcome) {
  if (outcome.handedOver) return OX_EXIT_SUCCESS;
  if (outcome.handOverFailed) return OX_EXIT_FAILURE;
  if (outcome.anotherInstance) return OX_EXIT_ANOTHER_INSTANCE;
  if (outcome.cancelled) return OX_EXIT_USER_CANCELLED;
  // A run that never got to a successful main list did not install anything
  // the user asked for: that is no success, whatever else went right.
  if (outcome.failed || !outcome.mainListSucceeded) return OX_EXIT_FAILURE;
  return outcome.restartNeeded ? OX_EXIT_RESTART_NEEDED : OX_EXIT_SUCCESS;
}

COxSetupExec::COxSetupExec(const OxSetupExecOptions& options)
    : platform_(options.platform ? options.platform : &OxRealEnginePlatform()),
      packageModule_(options.packageModule),
      script_(new COxXmlConfigScript()),
      impl_(new Impl()) {
  OxGetSystemLanguage(&languageCode_);
  setupInfo_.reset(new COxSetupInfo());
  commonStarted_ = OxCommonInit() == OX_OK;
  selfRemovalAllowed_ = 1;
  uninstallCopy_ = 0;
  factory_.reset(options.factory ? options.factory : new COxActionFactory(OxBuiltinActionCreators()));
  wchar_t start[MAX_PATH] = {};
  const DWORD startLength = GetCurrentDirectoryW(MAX_PATH, start);
  if (startLength > 0 && startLength < MAX_PATH) impl_->startDirectory = start;
  // Relative paths of the run (a package path, a copy made without a
  // temporary directory) resolve in the temporary directory.
  std::wstring temp;
  OxChooseTempDirectory(&temp);
  SetCurrentDirectoryW(temp.c_str());
  cancel_.store(false);
  char guid[64] = {};
  OxNewGuidText(guid, sizeof(guid));
  setupInfo_->runId = COxText(guid, OX_CP_ACP);
  instanceMutex_ = nullptr;
}

COxSetupExec::~COxSetupExec() {
  factory_.reset();
  Cleanup();
  setupInfo_.reset();
  script_.reset();
  if (commonStarted_) OxCommonUninit();
}

// --- run context -------------------------------------------------------------

uint32_t COxSetupExec::HandleCmdLine(bool* startedCopy) {
  if (startedCopy) *startedCopy = false;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return OX_E_FAIL;
  wchar_t module[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  const OxCommandLineChoice choice = OxParseCommandLine(argc, argv, module);
  // The log path points into argv, which goes before the copy starts.
  SetLogPath(choice.logPath);
  OxCommandLineChoice kept = choice;
  kept.logPath = nullptr;
  LocalFree(argv);
  return ApplyCommandLine(kept, startedCopy);
}

uint32_t COxSetupExec::ApplyCommandLine(const OxCommandLineChoice& choice, bool* startedCopy) {
  if (startedCopy) *startedCopy = false;
  if (choice.logPath) SetLogPath(choice.logPath);
  impl_->installDirGiven = choice.installDirGiven;
  impl_->commandLineInstallDir = choice.installDir;
  mode_ = choice.mode;
  silent_ = choice.silent;
  uninstallCopy_ = choice.uninstallCopy;
  selfRemovalAllowed_ = choice.selfRemovalAllowed;
  setupInfo_->runMode = choice.recordMode;
  setupInfo_->silent = choice.silent;
  if (observer_) observer_->OnCommandLineRead();
  if (mode_ != OX_MODE_UNINSTALLER_FILE) return OX_OK;
  if (startedCopy) *startedCopy = true;
  return StartUninstallCopy();
}

void COxSetupExec::SetRunContext(OxRunMode mode, bool silent, bool uninstallCopy, bool selfRemovalAllowed) {
  mode_ = mode;
  silent_ = silent;
  uninstallCopy_ = uninstallCopy;
  selfRemovalAllowed_ = selfRemovalAllowed;
  setupInfo_->runMode = mode;
  setupInfo_->silent = silent;
}

const wchar_t* COxSetupExec::LogPath() const { return impl_->logPath.c_str(); }

void COxSetupExec::SetLogPath(const wchar_t* path) {
  impl_->logPath.clear();
  if (!path || !*path) return;
  wchar_t absolute[MAX_PATH] = {};
  if (PathIsRelativeW(path) || path[0] == L'\\') {
    if (PathCombineW(absolute, impl_->startDirectory.c_str(), path)) impl_->logPath = absolute;
  } else {
    const DWORD length = GetFullPathNameW(path, MAX_PATH, absolute, nullptr);
    if (length > 0 && length < MAX_PATH) impl_->logPath = absolute;
  }
}

uint32_t COxSetupExec::GetScriptText(const char* name, COxText* out) const {
  return script_->GetValue(name, out);
}

const wchar_t* COxSetupExec::WorkDirectory() const { return impl_->workDirectory.c_str(); }

const wchar_t* COxSetupExec::PackageProblem() const { return impl_->packageProblem.c_str(); }
const wchar_t* COxSetupExec::PreparationProblem() const { return impl_->preparationProblem.c_str(); }

// --- preparation ---------------------------------------------------------------

uint32_t COxSetupExec::Prepare() {
  impl_->preparationProblem.clear();
  const uint32_t rc = PrepareSteps();
  lastResult_ = rc;
  if (rc != OX_OK) outcome_.failed = true;
  return rc;
}

uint32_t COxSetupExec::MakeWorkDirectory() {
  std::wstring temp;
  if (!OxChooseTempDirectory(&temp)) return OX_E_FAIL;
  // What killed runs left behind goes first; a live run's directory stays.
  OxRemoveStaleWorkDirectories(temp, kWorkDirectoryPrefix);
  std::wstring created;
  const uint32_t rc = OxCreateFreshDirectory(temp, kWorkDirectoryPrefix, nullptr, &created);
  // Without a directory of its own the run would extract below the current
  // directory and later remove whatever it finds there.
  if (rc != OX_OK) return rc;
  impl_->workOwner = OxClaimWorkDirectory(created);
  if (impl_->workOwner == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    RemoveDirectoryW(created.c_str());
    return OxErrorOrFail(error);
  }
  impl_->workDirectory = created;
  setupInfo_->workDir.AssignWide(created.c_str());
  return OX_OK;
}

// The package's own words for what went wrong, kept for the outcome and
// noted as the failure of the preparation.
uint32_t COxSetupExec::NotePackageProblem(const OxPreparedPackage& package, uint32_t rc) {
  impl_->packageProblem = package.Problem();
  OxFailureContext failure;
  if (!OxLastFailure(&failure) || failure.code != rc) {
    OxNoteFailure(L"extracting the package", impl_->packageProblem.c_str(), rc);
  }
  return rc;
}

// Each failing step leaves a failure record that names the step and its
// object (the package, an entry, the script, a variable), for the log.
uint32_t COxSetupExec::PrepareSteps() {
  OxClearFailure();
  // A folder the run may not use ends it before anything is unpacked.
  uint32_t rc = CheckCommandLineInstallFolder();
  if (rc != OX_OK) return rc;
  if (impl_->workDirectory.empty() || !PathFileExistsW(impl_->workDirectory.c_str())) {
    rc = MakeWorkDirectory();
    if (rc != OX_OK) {
      OxNoteFailure(L"making the work folder", impl_->workDirectory.c_str(), rc);
      return rc;
    }
  }

  // The package is read where the system maps it; only the script and the
  // entries some step may look for on disk go into the work directory, the
  // rest is written by the File steps straight to its destination.
  OxPreparedPackage& package = impl_->package;
  setupInfo_->packageFiles = nullptr;
  impl_->packageProblem.clear();
  rc = package.Open(packageModule_);
  if (rc == OX_OK) rc = package.WriteScript(impl_->workDirectory, kScriptPackagePath);
  if (rc != OX_OK) return NotePackageProblem(package, rc);

  std::string scriptPath = setupInfo_->workDir.Ansi();
  scriptPath += kScriptPath;
  rc = script_->Load(scriptPath.c_str());
  if (rc != OX_OK) {
    const std::string& problem = script_->Problem();
    impl_->preparationProblem.assign(problem.begin(), problem.end());
    const std::wstring path = impl_->workDirectory + L"PackageFiles\\SetupScript.xml";
    OxFailureContext failure;
    if (OxLastFailure(&failure) && failure.code == rc) {
      OxNoteFailureContext(L"parsing the script", path.c_str());
    } else {
      OxNoteFailure(L"reading the script", path.c_str(), rc);
      if (!impl_->preparationProblem.empty()) OxNoteFailureDetail(impl_->preparationProblem.c_str());
    }
    return rc;
  }
  if (!script_->SetBuiltinVariables(setupInfo_->workDir.Ansi())) {
    OxNoteFailure(L"finding the system's folders for the built-in variables", L"", OX_E_INVALID_DATA);
    return OX_E_INVALID_DATA;
  }
  rc = script_->ExpandVariables();
  if (rc != OX_OK) {
    OxFailureContext failure;
    if (!OxLastFailure(&failure) || failure.code != rc)
      OxNoteFailure(L"expanding the script's variables", L"", rc);
    return rc;
  }
  // The record is found under the product code, and the folder's form
  // follows the script's InstallDir: both are known after the expansion.
  if ((rc = ChooseInstallFolder()) != OX_OK) return rc;
  rc = package.WriteWorkFiles(impl_->workDirectory, *script_);
  if (rc != OX_OK) return NotePackageProblem(package, rc);
  setupInfo_->packageFiles = package.Files();
  if (observer_)
    observer_->OnPackagePrepared(static_cast<uint32_t>(package.EntryCount()),
                                 static_cast<uint32_t>(package.DirectCount()));

  struct Field {
    const char* name;
    COxText* value;
  };
  COxText versionText;
  const Field fields[] = {{"ProductCode", &setupInfo_->productCode},
                          {"ProductName", &setupInfo_->productName},
                          {"Publisher", &setupInfo_->publisher},
                          {"Version", &versionText},
                          {"InstallDir", &setupInfo_->installDir}};
  for (const Field& field : fields) {
    if ((rc = script_->GetValue(field.name, field.value)) != OX_OK) {
      if (field.value == &setupInfo_->productCode)
        impl_->preparationProblem = L"the script has no ProductCode";
      OxNoteFailure(L"reading SetupInfo: the script does not define", COxText(field.name, OX_CP_ACP).Wide(),
                    rc);
      return rc;
    }
    // The product code names the single-instance guard: without one, two
    // runs of the product would not see each other.
    const wchar_t* code = setupInfo_->productCode.Wide();
    if (field.value == &setupInfo_->productCode && (!code || !*code)) {
      impl_->preparationProblem = L"the script's ProductCode is empty";
      OxNoteFailure(L"reading SetupInfo: the ProductCode is empty", L"", OX_E_INVALID_DATA);
      return OX_E_INVALID_DATA;
    }
  }
  uint64_t version = 0;
  const bool parsed = OxParseVersionText(versionText.Wide(), &version) != 0;
  const OxFileVersion parts = OxVersionFromNumber(parsed ? version : 0);
  setupInfo_->version[0] = parts.major;
  setupInfo_->version[1] = parts.minor;
  setupInfo_->version[2] = parts.build;
  setupInfo_->version[3] = parts.revision;
  if (!parsed) {
    OxNoteFailure(L"reading the product's Version, which is not four numbers", versionText.Wide(),
                  OX_E_INVALID_DATA);
    return OX_E_INVALID_DATA;
  }
  return OX_OK;
}

// --- single instance -----------------------------------------------------------

uint32_t COxSetupExec::AcquireInstanceGuard() {
  if (instanceMutex_) return OX_OK;
  const char* name = setupInfo_->productCode.Ansi();
  HANDLE existing = nullptr;
  if (OxOpenNamedMutex(name, &existing) == OX_OK) {
    // Opened only to learn that it exists: this process never waited on it,
    // so it has nothing to release.
    OxCloseHandle(existing);
    outcome_.anotherInstance = true;
    return ERROR_ALREADY_EXISTS;
  }
  int created = 0;
  HANDLE handle = nullptr;
  const uint32_t rc = OxCreateNamedMutex(name, &created, &handle);
  if (rc != OX_OK || !handle) {
    lastResult_ = rc;
    outcome_.failed = true;
    return rc != OX_OK ? rc : OX_E_FAIL;
  }
  if (!created) {
    // Two instances started together both miss the open; the create tells
    // the later one that the other was first.
    OxCloseHandle(handle);
    outcome_.anotherInstance = true;
    return ERROR_ALREADY_EXISTS;
  }
  instanceMutex_ = handle;
  // Only now is no other run of this product busy with what it left.
  RecoverInterruptedRuns();
  return OX_OK;
}

// --- installed version ---------------------------------------------------------

bool COxSetupExec::CheckInstalledVersion(int32_t* comparison) {
  const std::wstring key = std::wstring(kUninstallKey) + setupInfo_->productCode.Wide();
  const OxRegLocation location = {HKEY_LOCAL_MACHINE, key.c_str(), L"DisplayVersion", 0};
  wchar_t text[128] = {};
  DWORD count = 128;
  if (OxRegReadText(&location, text, &count) != OX_OK) return false;
  uint64_t installed = 0;
  if (!OxParseVersionText(text, &installed)) installed = 0;
  const OxFileVersion package = {setupInfo_->version[0], setupInfo_->version[1], setupInfo_->version[2],
                                 setupInfo_->version[3]};
  if (comparison) *comparison = OxCompareVersions(installed, OxVersionNumber(package));
  return true;
}

// --- outcome -------------------------------------------------------------------

// The dialog's thread calls this while the worker may run: the cancel flag
// is the one thing both share.
void COxSetupExec::NoteUserCancelled() { cancel_.store(true); }

bool COxSetupExec::RestartNeeded() const { return setupInfo_->rebootRequired; }

OxRunOutcome COxSetupExec::Outcome() const {
  OxRunOutcome outcome = outcome_;
  // A cancel before the main list ended kept it from starting or stopped it.
  // One that comes later (a window closed after the run) leaves the result
  // of what ran; the lists record a cancel that cut them.
  if (cancel_.load() && !mainListEnded_.load()) outcome.cancelled = true;
  outcome.restartNeeded = RestartNeeded();
  return outcome;
}

uint32_t COxSetupExec::ChooseTempDirectory(COxText* out) {
  std::wstring temp;
  if (!OxChooseTempDirectory(&temp)) return OX_E_FAIL;
  if (out) out->AssignWide(temp.c_str());
  return OX_OK;
}
