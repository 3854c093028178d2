// ox_launch <program> [arguments...]
// Starts the program with the rest of its own command line, waits for it and
// prints "exit code: <decimal>" on stdout. Its own exit status is the child's
// (which a Linux caller only sees in its low 8 bits; read the printed line),
// or 0xFFFFFFFF with a message on stderr when the child could not start.
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

namespace {

// The command line after the launcher's own program name, exactly as given,
// so that the child's quoting reaches it unchanged.
const wchar_t* ArgumentsAfterProgram(const wchar_t* commandLine) {
  const wchar_t* p = commandLine;
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t') ++p;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  return p;
}

}  // namespace

int wmain() {
  const wchar_t* child = ArgumentsAfterProgram(GetCommandLineW());
  if (!*child) {
    fwprintf(stderr, L"usage: ox_launch <program> [arguments...]\n");
    return 2;
  }
  const size_t units = wcslen(child) + 1;
  wchar_t* commandLine = new wchar_t[units];
  wcscpy(commandLine, child);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  const BOOL started =
      CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
  delete[] commandLine;
  if (!started) {
    fwprintf(stderr, L"ox_launch: cannot start %ls (error %lu)\n", child, GetLastError());
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0xFFFFFFFF;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  printf("exit code: %lu\n", code);
  fflush(stdout);
  return static_cast<int>(code);
}
