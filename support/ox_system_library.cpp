#include "support/ox_system_library.h"

#include <string.h>
#include <wchar.h>

namespace {

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD flags);

// The system folder with a backslash and name after it.
bool SystemPath(const wchar_t* name, wchar_t* path, DWORD capacity) {
  const UINT length = GetSystemDirectoryW(path, capacity);
  const size_t nameLength = wcslen(name);
  if (length == 0 || length >= capacity || length + 1 + nameLength >= capacity) return false;
  path[length] = L'\\';
  memcpy(path + length + 1, name, (nameLength + 1) * sizeof(wchar_t));
  return true;
}

}  // namespace

bool OxHardenDllSearch() {
  // kernel32 is always mapped: GetModuleHandle loads nothing.
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto setDefault = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void (*)()>(
                                 GetProcAddress(kernel, "SetDefaultDllDirectories")))
                           : nullptr;
  if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return true;
  SetDllDirectoryW(L"");
  return false;
}

namespace {

// What was loaded, by name: a later load must not look at the disk again,
// since the thread's WOW64 redirection may be off by then and the system
// folder then names the 64-bit DLL.
struct LoadedLibrary {
  wchar_t name[32];
  HMODULE module;
};
LoadedLibrary g_loaded[16] = {};
size_t g_loadedCount = 0;
SRWLOCK g_loadedLock = SRWLOCK_INIT;

HMODULE FindLoaded(const wchar_t* name) {
  AcquireSRWLockShared(&g_loadedLock);
  HMODULE found = nullptr;
  for (size_t i = 0; i < g_loadedCount && !found; ++i) {
    if (lstrcmpiW(g_loaded[i].name, name) == 0) found = g_loaded[i].module;
  }
  ReleaseSRWLockShared(&g_loadedLock);
  return found;
}

// True when the table took module (and with it this reference).
bool Remember(const wchar_t* name, HMODULE module) {
  if (wcslen(name) >= 32) return false;
  AcquireSRWLockExclusive(&g_loadedLock);
  bool known = false;
  for (size_t i = 0; i < g_loadedCount; ++i) known = known || lstrcmpiW(g_loaded[i].name, name) == 0;
  const bool taken = !known && g_loadedCount < 16;
  if (taken) {
    wcscpy(g_loaded[g_loadedCount].name, name);
    g_loaded[g_loadedCount].module = module;
    ++g_loadedCount;
  }
  ReleaseSRWLockExclusive(&g_loadedLock);
  return taken;
}

// One more reference to a loaded module, taken without a look at the disk;
// the caller may free it.
HMODULE AnotherReference(HMODULE module) {
  HMODULE again = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(module), &again))
    return nullptr;
  return again;
}

}  // namespace

HMODULE OxLoadSystemLibrary(const wchar_t* name) {
  // The table keeps a reference of its own, so a caller's FreeLibrary never
  // unloads a module the table still names.
  if (HMODULE known = FindLoaded(name)) return AnotherReference(known);
  // By its full path, which every system understands and which never
  // returns a module of the same name loaded from somewhere else (a bare
  // name would). Its own dependencies are then searched from its folder,
  // the system folder, first.
  wchar_t path[MAX_PATH];
  if (!SystemPath(name, path, MAX_PATH)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  HMODULE module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) return nullptr;
  if (!Remember(name, module)) return module;  // the table is full or knew it: this reference is the caller's
  return AnotherReference(module);
}

void OxPreloadSystemLibraries() {
  // uxtheme and dwmapi are loaded by the system's own window code by their
  // bare names, at the first window: loaded here first from the system
  // folder, they are found already loaded.
  static const wchar_t* const kLibraries[] = {L"version.dll", L"userenv.dll", L"crypt32.dll",
                                              L"bcrypt.dll",  L"uxtheme.dll", L"dwmapi.dll"};
  for (const wchar_t* name : kLibraries) OxLoadSystemLibrary(name);
}

bool OxSystemProgramPath(const wchar_t* name, wchar_t* path, DWORD capacity) {
  return SystemPath(name, path, capacity);
}
