// What surrounds a run: the hand-over from the installed uninstaller to a
// temporary copy, and the clean-up at the end, down to the removal of the
// running executable after an uninstall.
#include <cwchar>
#include <string>

#include "actions/fs/ox_fs.h"
#include "actions/process/ox_process.h"
#include "core/result_codes.h"
#include "engine/ox_setup_exec.h"
#include "engine/ox_setup_exec_impl.h"
#include "engine/ox_temp_dir.h"
#include "engine/ox_work_directory.h"
#include "script/ox_setup_info.h"
#include "support/ox_common.h"
#include "support/ox_named_mutex.h"
#include "support/ox_system_library.h"

namespace {

const wchar_t kCopyPrefix[] = L"Uninstallation_";
const wchar_t kCopySuffix[] = L".exe";
// CreateProcessW's limit for a command line, terminator included.
const size_t kCommandLineUnits = 32767;
// How often the command interpreter tries the delete, about a second apart.
const int kDeleteAttempts = 10;

bool ModulePath(std::wstring* path) {
  wchar_t buffer[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;  // a cut path names another file
  *path = buffer;
  return true;
}

// "<interpreter>" /c if exist "<file>" del ... & if exist "<file>" ping ...
// The delete only succeeds once this process has ended and released its
// file, and how long that takes is not ours to decide (windows still being
// destroyed, the system's teardown), so the command tries again about once a
// second. ping is the delay that really waits on every system the engine
// runs on. Nothing may be left unquoted: with a blank in the path, an
// unquoted del would remove other files. Delayed expansion, which a machine
// may switch on for every interpreter, would read "!name!" in a path as a
// variable even inside quotes, so it is switched off for this one.
// Both programs are named by their full paths in the system folder: the
// interpreter's folder is not the user's to choose (COMSPEC is the user's
// environment, writable without elevation), and a bare ping would be searched
// in the current folder first.
std::wstring SelfRemovalCommand(const std::wstring& interpreter, const std::wstring& ping,
                                const std::wstring& file) {
  const std::wstring quoted = L"\"" + file + L"\"";
  std::wstring command = L"\"" + interpreter + L"\" /v:off /c ";
  for (int attempt = 0; attempt < kDeleteAttempts; ++attempt) {
    if (attempt > 0) command += L" & if exist " + quoted + L" \"" + ping + L"\" -n 2 127.0.0.1 >nul & ";
    command += L"if exist " + quoted + L" del /f /q " + quoted + L" >nul 2>&1";
  }
  return command;
}

// Renames a file (a running program may be renamed) to "<path>.<n>.removed"
// that does not exist yet.
bool MoveToFreshName(const std::wstring& path, std::wstring* fresh) {
  const DWORD seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
  for (DWORD attempt = 0; attempt < 64; ++attempt) {
    wchar_t suffix[32] = {};
    // The bounded format of support: the C library's swprintf would link
    // the runtime's whole formatter (floating point included) into the stub.
    OxFormatW(suffix, 32, L".%08lX.removed", static_cast<unsigned long>(seed + attempt * 0x9E3779B1u));
    std::wstring candidate = path + suffix;
    if (MoveFileExW(path.c_str(), candidate.c_str(), 0)) {
      *fresh = candidate;
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

}  // namespace

uint32_t COxSetupExec::StartUninstallCopy() {
  std::wstring module;
  if (!ModulePath(&module)) {
    outcome_.handOverFailed = true;
    return OX_E_FAIL;
  }
  std::wstring temp;
  if (!OxChooseTempDirectory(&temp)) temp.clear();  // relative to the current directory
  std::wstring copy;
  const uint32_t rc = OxCopyToFreshName(module, temp, kCopyPrefix, kCopySuffix, nullptr, &copy);
  if (rc != OX_OK) {
    lastResult_ = rc;
    outcome_.handOverFailed = true;
    return rc;
  }
  std::wstring parameters = L"/UNINSTALL_COPY";
  if (silent_) parameters += L" /S";
  // The copy's log is the uninstall's own.
  if (!impl_->logPath.empty()) parameters += L" /LOG=\"" + impl_->logPath + L"\"";
  if (impl_->installDirGiven) parameters += L" /D=\"" + impl_->commandLineInstallDir + L"\"";
  const uint32_t started = OxRunProgram(copy.c_str(), parameters.c_str(), silent_ ? 1 : 0, 0);
  if (started != OX_OK) {
    DeleteFileW(copy.c_str());  // never started, so nothing else would remove it
    lastResult_ = started;
    outcome_.handOverFailed = true;
    return started;
  }
  outcome_.handedOver = true;
  return OX_OK;
}

void COxSetupExec::ReleaseRunResources() {
  if (instanceMutex_) {
    // The guard mutex is created unowned and never waited on: closing it is
    // the whole release.
    OxCloseHandle(instanceMutex_);
    instanceMutex_ = nullptr;
  }
  if (impl_->workOwner != INVALID_HANDLE_VALUE) {
    CloseHandle(impl_->workOwner);
    impl_->workOwner = INVALID_HANDLE_VALUE;
  }
  if (!impl_->workDirectory.empty()) {
    OxDeleteDirectoryTree(impl_->workDirectory.c_str(), nullptr);
    // Whatever the tree delete could not reach (paths past MAX_PATH that a
    // package put there) goes through the long names.
    OxRemoveTreeAnyLength(impl_->workDirectory);
    impl_->workDirectory.clear();
  }
}

void COxSetupExec::Cleanup() {
  ReleaseRunResources();
  RemoveOwnFile();
}

bool COxSetupExec::SelfRemovalDue() const {
  if (setupInfo_->runMode != OX_MODE_UNINSTALL) return false;
  // The temporary copy always goes. The product's own uninstaller goes only
  // once its uninstall has run: after a cancel, a refused second instance or
  // a failed preparation the user still needs it.
  if (uninstallCopy_) return true;
  return selfRemovalAllowed_ && uninstallListRan_;
}

uint32_t COxSetupExec::RemoveOwnFile() {
  if (!SelfRemovalDue()) return OX_OK;
  if (ownFileHandled_.exchange(true)) return OX_OK;

  std::wstring module;
  if (!ModulePath(&module)) return OX_E_FAIL;
  wchar_t interpreter[MAX_PATH] = {};
  wchar_t ping[MAX_PATH] = {};
  wchar_t systemFolder[MAX_PATH] = {};
  const UINT systemLength = GetSystemDirectoryW(systemFolder, MAX_PATH);
  if (!OxSystemProgramPath(L"cmd.exe", interpreter, MAX_PATH) ||
      !OxSystemProgramPath(L"ping.exe", ping, MAX_PATH) || systemLength == 0 || systemLength >= MAX_PATH)
    return OX_E_FAIL;

  // The file first takes a fresh name of its own in its folder, and both the
  // interpreter's delete and the restart fallback aim at that name: a file
  // that later appears at the old path (a setup downloaded again, a
  // reinstalled uninstaller) is never what the restart deletes.
  std::wstring doomed;
  if (!MoveToFreshName(module, &doomed)) return OX_E_FAIL;
  module = doomed;
  // Should everything below fail, the file still goes at the next restart.
  MoveFileExW(module.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);

  // '%' would be expanded by the interpreter even inside quotes.
  if (module.find(L'%') != std::wstring::npos) return OX_E_FAIL;
  std::wstring command = SelfRemovalCommand(interpreter, ping, module);
  if (command.size() >= kCommandLineUnits) return OX_E_FAIL;  // never start a cut command

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                      nullptr, systemFolder, &startup, &process)) {
    return OX_E_FAIL;
  }
  SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
  SetFileAttributesW(module.c_str(), FILE_ATTRIBUTE_NORMAL);
  SetPriorityClass(process.hProcess, IDLE_PRIORITY_CLASS);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return OX_OK;
}
