// DLLs from the system folder only. The installer runs elevated, and under
// deployment tools as SYSTEM: a DLL planted beside setup.exe or in the
// temporary folder (where the uninstall copy runs) would run with those
// rights. So the program imports only DLLs Windows always takes from the
// system folder, and loads every other one here, at run time, from there.
#pragma once

#include <windows.h>

// The first thing a program of ours does: later loads search the system
// folder only (SetDefaultDllDirectories, looked up since older systems lack
// it), or at least never the current folder (SetDllDirectoryW(L"")).
// True when the system-folder-only search is in force.
bool OxHardenDllSearch();

// Loads the named DLL (a bare file name such as L"version.dll") by its full
// path in the system folder, once: a module loaded before is answered from
// memory. Each answer is a reference the caller may give back with
// FreeLibrary (the table keeps one of its own). Null with the platform's
// error set when it cannot be loaded.
HMODULE OxLoadSystemLibrary(const wchar_t* name);

// An entry of a system DLL, or null. Proc is the pointer type of the entry,
// typically decltype(&TheCall): the declaration gives the type without the
// import.
template <typename Proc>
Proc OxSystemProc(const wchar_t* library, const char* entry) {
  HMODULE module = OxLoadSystemLibrary(library);
  if (!module) return nullptr;
  return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(module, entry)));
}

// The DLLs the engine reaches at run time, loaded at start: a first load
// later could happen while the thread's WOW64 file-system redirection is off,
// when the system folder names the 64-bit one.
void OxPreloadSystemLibraries();

// The full path of a program of the system folder (L"cmd.exe" ->
// C:\Windows\system32\cmd.exe), for every program the engine starts: a bare
// name is searched in the current folder and the PATH first. False when it
// does not fit in MAX_PATH units.
bool OxSystemProgramPath(const wchar_t* name, wchar_t* path, DWORD capacity);
