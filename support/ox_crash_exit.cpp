#include "support/ox_crash_exit.h"

namespace {

OxCrashNote g_note = nullptr;
UINT g_exitStatus = 1;
volatile LONG g_entered = 0;

struct Crash {
  DWORD code;
  const void* address;
};

DWORD WINAPI NoteOnFreshStack(LPVOID parameter) {
  const Crash* crash = static_cast<const Crash*>(parameter);
  g_note(crash->code, crash->address);
  return 0;
}

LONG WINAPI Filter(EXCEPTION_POINTERS* pointers) {
  // A second failing thread waits for the first to end the process.
  if (InterlockedExchange(&g_entered, 1) != 0) {
    Sleep(INFINITE);
  }
  if (g_note && pointers && pointers->ExceptionRecord) {
    Crash crash = {pointers->ExceptionRecord->ExceptionCode, pointers->ExceptionRecord->ExceptionAddress};
    HANDLE thread = CreateThread(nullptr, 64 * 1024, NoteOnFreshStack, &crash, 0, nullptr);
    if (thread) {
      // Bounded: a note that hangs must not keep the process alive.
      WaitForSingleObject(thread, 5000);
      CloseHandle(thread);
    }
  }
  // Not ExitProcess: the failing thread may hold the loader's or the heap's
  // lock, which the detach routines would wait for.
  TerminateProcess(GetCurrentProcess(), g_exitStatus);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void OxExitOnUnhandledException(OxCrashNote note, UINT exitStatus) {
  g_note = note;
  g_exitStatus = exitStatus;
  SetUnhandledExceptionFilter(Filter);
}
