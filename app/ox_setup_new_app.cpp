#include "app/ox_setup_new_app.h"

#include <commctrl.h>
#include <shlobj.h>

#include <memory>
#include <mutex>

#include "app/ox_setup_new_dlg.h"
#include "engine/ox_command_line.h"
#include "engine/ox_setup_exec.h"
#include "support/ox_common.h"

COxSetupExec& OxRunContext() {
  static std::once_flag once;
  static std::unique_ptr<COxSetupExec> exec;
  std::call_once(once, [] { exec.reset(new COxSetupExec()); });
  return *exec;
}

BOOL COxSetupNewApp::InitInstance() {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  std::unique_ptr<COxSetupNewDlg> dialog;
  OxCommonInit();
  COxSetupExec& exec = OxRunContext();
  dialog.reset(new COxSetupNewDlg(instance_, &exec));

  uint32_t startedCopy = 0;
  if (!exec.HandleCmdLine(&startedCopy)) {
    // A silent hand-over shows nothing: the exit status tells.
    if (!exec.Silent()) MessageBoxW(nullptr, L"HandleCmdLine Fail", L"", MB_TOPMOST | MB_ICONERROR);
  } else if (!startedCopy) {
    dialog->DoModal();
    SHChangeNotify(SHCNE_ASSOCCHANGED, 0x2000, nullptr, nullptr);
    OxCommonUninit();
  }
  dialog.reset();
  exitStatus_ = exec.ExitStatus();
  // The self-removal's command interpreter deletes this file once the process
  // is gone: nothing may come after it.
  exec.Cleanup();
  return FALSE;
}
