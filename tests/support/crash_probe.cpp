// Installs the crash exit, then fails as its argument says: "overflow" (a
// recursion that never ends) or "access" (a write through a null pointer).
// The note appends "code address" to the file named second.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include "support/ox_crash_exit.h"

namespace {

const wchar_t* g_marker = nullptr;

void Note(DWORD code, const void*) {
  HANDLE file = CreateFileW(g_marker, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  char line[32];
  const int length = snprintf(line, sizeof line, "%08lX\n", static_cast<unsigned long>(code));
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
  CloseHandle(file);
}

__attribute__((noinline)) int Recurse(volatile int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  return Recurse(depth + 1) + frame[0];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  g_marker = argv[2];
  OxExitOnUnhandledException(Note, 1603);
  if (lstrcmpW(argv[1], L"overflow") == 0) return Recurse(0);
  if (lstrcmpW(argv[1], L"access") == 0) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  }
  return 0;
}
