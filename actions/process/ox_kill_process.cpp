// Ending running processes: the product's own copies before they are
// replaced, and whatever a script names.
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "actions/process/ox_process.h"
#include "support/ox_common.h"
#include "support/ox_failure_context.h"
#include "support/ox_scoped.h"

namespace {

typedef BOOL(WINAPI* QueryFullProcessImageNameFn)(HANDLE, DWORD, LPWSTR, PDWORD);

// Looked up once, before anything runs (a guarded function-local static
// would pull the threads runtime into the installer): a 32-bit process
// cannot read a 64-bit process's module list, and this call gives the image
// path regardless. It may be missing.
QueryFullProcessImageNameFn lookUpQueryFullProcessImageName() {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  return kernel ? reinterpret_cast<QueryFullProcessImageNameFn>(
                      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "QueryFullProcessImageNameW")))
                : nullptr;
}

const QueryFullProcessImageNameFn g_queryFullProcessImageName = lookUpQueryFullProcessImageName();

QueryFullProcessImageNameFn queryFullProcessImageName() { return g_queryFullProcessImageName; }

bool sameText(const wchar_t* a, const wchar_t* b) {
  return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

// Runs the system's taskkill: by its full path, since the current folder of
// an installer is its temporary folder, where anybody may have put a file of
// that name.
bool startTaskkill(DWORD processId) {
  wchar_t program[MAX_PATH] = {};
  UINT length = GetSystemDirectoryW(program, MAX_PATH);
  if (length == 0 || length >= MAX_PATH || !OxStrCatW(program, MAX_PATH, L"\\taskkill.exe")) return false;
  wchar_t parameters[32];
  OxFormatW(parameters, 32, L"/F /PID %u", static_cast<unsigned>(processId));
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpFile = program;
  info.lpParameters = parameters;
  // The system folder as its current folder too, so nothing it looks up
  // by a bare name comes from the installer's folder.
  wchar_t systemFolder[MAX_PATH] = {};
  const UINT systemLength = GetSystemDirectoryW(systemFolder, MAX_PATH);
  info.lpDirectory = systemLength > 0 && systemLength < MAX_PATH ? systemFolder : nullptr;
  info.nShow = SW_HIDE;
  if (!ShellExecuteExW(&info)) return false;
  ScopedHandle taskkill(info.hProcess);
  if (taskkill) WaitForSingleObject(taskkill.Get(), 500);
  return true;
}

bool imagePathOf(DWORD processId, wchar_t* path, DWORD capacity) {
  ScopedHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
  if (!process) process.Reset(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return false;
  if (GetModuleFileNameExW(process.Get(), nullptr, path, capacity) != 0) return true;
  QueryFullProcessImageNameFn query = queryFullProcessImageName();
  DWORD size = capacity;
  return query && query(process.Get(), 0, path, &size) && size > 0;
}

}  // namespace

bool OxEnableDebugPrivilege() {
  ScopedHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, token.Receive())) return false;
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  if (!LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &privileges.Privileges[0].Luid)) return false;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr)) return false;
  return GetLastError() != ERROR_NOT_ALL_ASSIGNED;
}

HWND OxFindProcessWindow(DWORD processId) {
  for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == processId) return window;
  }
  return nullptr;
}

bool OxKillProcessById(DWORD processId) {
  OxEnableDebugPrivilege();
  ScopedHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, processId));
  if (!process)
    process.Reset(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, processId));
  if (!process) return false;

  // A polite request first; whatever the window does with it, the
  // process is ended below.
  if (HWND window = OxFindProcessWindow(processId)) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    PostMessageW(window, WM_QUIT, 0, 0);
  }
  for (int round = 0; round < 10; ++round) {
    TerminateProcess(process.Get(), 0);
    Sleep(100);
    DWORD exitCode = 0;
    if (GetExitCodeProcess(process.Get(), &exitCode) && exitCode != STILL_ACTIVE) return true;
  }
  SetLastError(0);
  if (startTaskkill(processId)) return true;
  return GetLastError() == 0;
}

uint32_t OxKillProcessesByImage(const wchar_t* image) {
  if (!image || !*image) return OX_E_INVALID_ARG;
  std::wstring name;
  try {
    name = image;
  } catch (...) {
    return OX_E_NO_MEMORY;
  }
  PathStripPathW(&name[0]);
  name.resize(wcslen(name.c_str()));
  if (!name.empty() && name.back() == L'\\') name.pop_back();
  bool fullPath = !sameText(image, name.c_str());

  OxEnableDebugPrivilege();
  // 1024 ids first, as many as there are when that list comes back full.
  std::vector<DWORD> ids(1024);
  DWORD bytes = 0;
  for (;;) {
    DWORD capacity = static_cast<DWORD>(ids.size() * sizeof(DWORD));
    if (!EnumProcesses(ids.data(), capacity, &bytes)) return OxLastErrorOrFail();
    if (bytes < capacity || ids.size() >= 65536) break;
    ids.resize(ids.size() * 2);
  }
  ids.resize(bytes / sizeof(DWORD));

  // A bare name can be the engine's own ("setup.exe"): never end ourselves.
  DWORD self = GetCurrentProcessId();
  for (DWORD id : ids) {
    if (id == self || id == 0) continue;
    wchar_t path[MAX_PATH] = {};
    if (!imagePathOf(id, path, MAX_PATH)) continue;
    bool match = sameText(path, image);
    if (!match && !fullPath) match = sameText(PathFindFileNameW(path), name.c_str());
    if (match) OxKillProcessById(id);
  }
  return OX_OK;
}
