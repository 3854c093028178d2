#include "app/ox_setup_new_app.h"

#include <commctrl.h>
#include <shlobj.h>

#include <memory>

#include "app/ox_install_log.h"
#include "app/ox_setup_new_dlg.h"
#include "engine/ox_command_line.h"
#include "engine/ox_setup_exec.h"
#include "support/ox_common.h"
#include "support/ox_crash_exit.h"
#include "support/ox_failure_context.h"

namespace {

COxSetupExec* g_runContext = nullptr;
// The log an unhandled exception is told to; set while the log lives.
COxInstallLog* g_crashLog = nullptr;

void NoteCrash(DWORD code, const void* address) {
  if (!g_crashLog) return;
  wchar_t line[160];
  OxFormatW(line, 160, L"the setup met an unhandled exception 0x%08X at 0x%p and ends with exit code %u",
            static_cast<unsigned>(code), address, static_cast<unsigned>(OX_EXIT_FAILURE));
  g_crashLog->WriteNote(line);
}
INIT_ONCE g_runContextOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK MakeRunContext(PINIT_ONCE, PVOID, PVOID*) {
  g_runContext = new COxSetupExec();
  return TRUE;
}

// Static clean-up at exit: the driver's destructor runs the final clean-up
// once more (it does nothing when the run already cleaned up).
struct RunContextOwner {
  ~RunContextOwner() { delete g_runContext; }
} g_runContextOwner;

}  // namespace

COxSetupExec& OxRunContext() {
  InitOnceExecuteOnce(&g_runContextOnce, &MakeRunContext, nullptr, nullptr);
  return *g_runContext;
}

BOOL COxSetupNewApp::InitInstance() {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  std::unique_ptr<COxSetupNewDlg> dialog;
  OxCommonInit();
  COxSetupExec& exec = OxRunContext();
  COxInstallLog log(exec);
  // A crash ends the run as a failure, after a line in the log, never with
  // the exception's code or a success a launcher could read.
  g_crashLog = &log;
  OxExitOnUnhandledException(NoteCrash, OX_EXIT_FAILURE);
  dialog.reset(new COxSetupNewDlg(instance_, &exec, &log));

  // The log opens as soon as the command line is read, before an uninstall
  // copy that shares it can start.
  exec.SetObserver(&log);
  bool startedCopy = false;
  const uint32_t parsed = exec.HandleCmdLine(&startedCopy);
  if (parsed != OX_OK) {
    log.WriteNote(L"the uninstall copy could not be started");
    // A silent hand-over shows nothing: the exit status tells.
    if (!exec.IsSilentRun()) MessageBoxW(nullptr, L"HandleCmdLine Fail", L"", MB_TOPMOST | MB_ICONERROR);
  } else if (startedCopy) {
    log.WriteNote(L"handed over to the uninstall copy");
  } else {
    // A window that cannot be made (a silent run has one too, invisible)
    // leaves nothing to run the lists: the log says which call failed.
    SetLastError(0);
    if (dialog->DoModal() == -1) {
      const DWORD error = GetLastError();
      wchar_t line[128];
      OxFormatW(line, 128, L"the setup window could not be made: DialogBoxParamW failed with %lu",
                static_cast<unsigned long>(error));
      log.WriteNote(line);
      exec.NoteFailure(OxErrorOrFail(error));
    }
    SHChangeNotify(SHCNE_ASSOCCHANGED, 0x2000, nullptr, nullptr);
    OxCommonUninit();
  }
  dialog.reset();
  exitStatus_ = exec.ExitStatus();
  log.WriteEnd(exec, exitStatus_);
  exec.SetObserver(nullptr);
  g_crashLog = nullptr;
  // The self-removal's command interpreter deletes this file once the process
  // is gone: nothing may come after it.
  exec.Cleanup();
  return FALSE;
}
