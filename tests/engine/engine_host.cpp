// A setup program for the whole-run tests: what the application does in a
// silent run, with a hidden window standing in for the dialog.
//   OX_HOST_CANCEL=1     the user cancels before the start
//   OX_HOST_TRACE=path   appends this process's command line to that file
// Ends with the driver's exit status.
#include <windows.h>

#include "core/result_codes.h"
#include "engine/ox_data.h"
#include "engine/ox_setup_exec.h"

namespace {

void Trace() {
  wchar_t path[MAX_PATH] = {};
  if (!GetEnvironmentVariableW(L"OX_HOST_TRACE", path, MAX_PATH)) return;
  HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  char line[4096] = {};
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, GetCommandLineW(), -1, line, sizeof(line) - 2, nullptr, nullptr);
  if (bytes > 0) {
    line[bytes - 1] = '\n';
    DWORD written = 0;
    WriteFile(file, line, bytes, &written, nullptr);
  }
  CloseHandle(file);
}

bool CancelRequested() {
  wchar_t value[8] = {};
  return GetEnvironmentVariableW(L"OX_HOST_CANCEL", value, 8) && value[0] == L'1';
}

// The part of the dialog's life that a silent run has.
void RunSilently(COxSetupExec* exec) {
  if (exec->Prepare() != OX_OK) return;
  if (exec->AcquireInstanceGuard() != OX_OK) return;
  if (CancelRequested()) {
    exec->NoteUserCancelled();
    return;
  }
  HWND dialog = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"engine host", WS_POPUP, 0, 0, 0, 0, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  COxData store;
  store.PutNumber(OX_DATA_TAG_DIALOG, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dialog)));
  exec->RunMainList(&store);
  if (!exec->CancelRequested()) exec->RunFinishList();
  DestroyWindow(dialog);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  Trace();
  uint32_t exitCode = OX_EXIT_FAILURE;
  {
    COxSetupExec exec;
    bool startedCopy = false;
    if (exec.HandleCmdLine(&startedCopy) == OX_OK && !startedCopy) RunSilently(&exec);
    // Last: the self-removal must find every window gone.
    exec.Cleanup();
    exitCode = exec.ExitStatus();
  }
  return static_cast<int>(exitCode);
}
