// Starting programs: through the shell for OxRunProgram, directly for the
// registration of COM servers.
#include <windows.h>
#include <shellapi.h>

#include "actions/process/ox_process.h"
#include "support/ox_common.h"
#include "support/ox_failure_context.h"
#include "support/ox_scoped.h"
#include "support/ox_system_library.h"

uint32_t OxRunProgram(const wchar_t* file, const wchar_t* parameters, bool hide, DWORD waitMs,
                      const wchar_t* directory) {
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpFile = file;
  info.lpParameters = parameters ? parameters : L"";
  info.lpDirectory = directory;
  info.nShow = hide ? SW_HIDE : SW_SHOWNORMAL;
  SetLastError(0);
  // The shell can fail without setting an error number; a failure never
  // reads as success.
  if (!ShellExecuteExW(&info)) return OxCallFailed(L"ShellExecuteExW", file);
  ScopedHandle process(info.hProcess);
  if (waitMs != 0 && process) WaitForSingleObject(process.Get(), waitMs);
  return OX_OK;
}

uint32_t OxRunSystemProgram(const wchar_t* name, const wchar_t* parameters, bool hide, DWORD waitMs) {
  wchar_t folder[MAX_PATH] = {};
  wchar_t program[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH || !OxSystemProgramPath(name, program, MAX_PATH))
    return ERROR_FILENAME_EXCED_RANGE;
  return OxRunProgram(program, parameters, hide, waitMs, folder);
}

uint32_t OxRegisterServer(const wchar_t* path) {
  if (!path || !*path) return OX_E_INVALID_ARG;

  typedef BOOL(WINAPI * IsWow64ProcessFn)(HANDLE, PBOOL);
  BOOL wow64 = FALSE;
  HMODULE kernel = GetModuleHandleW(L"kernel32");
  IsWow64ProcessFn isWow64Process = kernel ? reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void (*)()>(
                                                 GetProcAddress(kernel, "IsWow64Process")))
                                           : nullptr;
  if (isWow64Process && !isWow64Process(GetCurrentProcess(), &wow64)) wow64 = FALSE;

  wchar_t commandLine[520];
  const wchar_t* dot = wcsrchr(path, L'.');
  bool whole;
  if (dot && OxStrICmpW(dot, L".exe") == 0) {
    whole = OxFormatW(commandLine, 520, L"\"%ls\" /regserver", path) != 0;
  } else {
    wchar_t windows[MAX_PATH] = {};
    UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return OxLastErrorOrFail();
    // The program path is quoted too: a Windows folder with a blank must
    // not start some other program.
    whole = OxFormatW(commandLine, 520, L"\"%ls%ls\" /s \"%ls\"", windows,
                      wow64 ? L"\\SysWow64\\regsvr32.exe" : L"\\System32\\regsvr32.exe", path) != 0;
  }
  // A cut command line would name another file.
  if (!whole) return ERROR_FILENAME_EXCED_RANGE;

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION started = {};
  // The system folder as the current folder: regsvr32 loads the DLL by its
  // full path, and nothing else is looked for beside the installer.
  wchar_t systemFolder[MAX_PATH] = {};
  const UINT systemLength = GetSystemDirectoryW(systemFolder, MAX_PATH);
  if (systemLength == 0 || systemLength >= MAX_PATH) return OxLastErrorOrFail();
  if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, systemFolder, &startup,
                      &started))
    return OxCallFailed(L"CreateProcessW", commandLine);
  ScopedHandle process(started.hProcess);
  ScopedHandle thread(started.hThread);
  WaitForSingleObject(process.Get(), 5000);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.Get(), &exitCode);
  return OX_OK;
}
