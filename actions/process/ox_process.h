// Process helpers: starting programs, ending running ones, registering COM
// servers. Result codes as everywhere (0 success, engine codes, the
// platform's own error numbers); truth values where a comment says so.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "core/result_codes.h"

// Starts a program through the shell (no verb). hide runs it with SW_HIDE.
// waitMs 0 returns at once, INFINITE waits for its end. The exit code is not
// read. directory is its current folder (null: this process's). 0 once
// started (and waited), else the error.
uint32_t OxRunProgram(const wchar_t* file, const wchar_t* parameters, bool hide, DWORD waitMs,
                      const wchar_t* directory = nullptr);

// A program of the system folder (regedit, taskkill, ...) started with the
// system folder as its current folder, so that nothing it finds by a bare
// name comes from the installer's folder. name is the file name alone.
uint32_t OxRunSystemProgram(const wchar_t* name, const wchar_t* parameters, bool hide, DWORD waitMs);

// Truth value: SeDebugPrivilege is enabled for this process.
bool OxEnableDebugPrivilege();

// The first top-level window of the process, or nullptr.
HWND OxFindProcessWindow(DWORD processId);

// True when the process ended (or the system's taskkill was started as the
// last resort), false when it could not be opened or ended.
bool OxKillProcessById(DWORD processId);

// Ends every process started from image: a full path matches only that file,
// a bare name ("tool.exe") every process of that file name. The engine's own
// process is never ended. 0 also when nothing matched; the error when the
// process list cannot be read; OX_E_INVALID_ARG for an empty name.
uint32_t OxKillProcessesByImage(const wchar_t* image);

// Registers a COM server: "<path>" /regserver for an EXE, else the system's
// regsvr32 /s "<path>" (the SysWow64 one from a 32-bit process on 64-bit
// Windows). Waits at most 5 seconds; the server's own outcome is not read.
uint32_t OxRegisterServer(const wchar_t* path);
