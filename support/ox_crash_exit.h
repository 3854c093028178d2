// The end of a process that meets an exception nobody handles (a stack
// overflow, an access violation): without this the process ends with the
// exception's code, or under some launchers with 0, a success that never
// happened, and its log stops mid-way. Here the log is told first, then the
// process ends with the failure status.
#pragma once

#include <windows.h>

// Called once, from a fresh thread (the failing one may have no stack left),
// with the exception's code and address. Must not wait on anything the
// failing thread may hold besides the log's own lock.
using OxCrashNote = void (*)(DWORD code, const void* address);

// Installs the process's top-level filter: it calls note (when given), then
// ends the process with exitStatus. Where the platform does not run the
// filter (a debugger attached) the exception takes its course.
void OxExitOnUnhandledException(OxCrashNote note, UINT exitStatus);
