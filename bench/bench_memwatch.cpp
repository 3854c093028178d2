// Runs a program and watches it from outside: wall time, exit code, and the
// peak working set and peak private bytes the platform counted for it, so the
// shipped engine needs no switch of its own for a benchmark.
//   bench_memwatch COMMAND-LINE...
// Prints "watch_elapsed_ms N", "watch_exit_code N", "watch_peak_working_set_bytes N",
// "watch_peak_private_bytes N", "watch_peak_virtual_bytes N" (prefixed, since a
// watched console program may print into the same stream); one that cannot start
// gives "watch_start_error N" (the platform's error) and exit status 1.
// Wine fills the counters of another process from its Linux process: the
// working set is the resident set, private bytes are the resident anonymous
// memory, and the virtual size includes Wine's own reservations.
#include <windows.h>
#include <psapi.h>
#include <winternl.h>

#include <cstdio>
#include <string>

namespace {

const wchar_t* CommandTail() {
  const wchar_t* line = GetCommandLineW();
  bool quoted = false;
  while (*line && (quoted || (*line != L' ' && *line != L'\t'))) {
    if (*line == L'"') quoted = !quoted;
    ++line;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

// The psapi counters carry no virtual size, and the virtual size is what runs
// out first in a 32-bit process; ntdll answers it (looked up at run time, so
// the bench needs no import library of ntdll).
SIZE_T PeakVirtualSize(HANDLE process) {
  using QueryFn = LONG(WINAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
  static const QueryFn query = reinterpret_cast<QueryFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  VM_COUNTERS counters = {};
  if (!query || query(process, ProcessVmCounters, &counters, sizeof counters, nullptr) < 0) return 0;
  return counters.PeakVirtualSize;
}

}  // namespace

int wmain() {
  std::wstring line = CommandTail();
  if (line.empty()) {
    std::fprintf(stderr, "usage: bench_memwatch COMMAND-LINE...\n");
    return 2;
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    const DWORD error = GetLastError();
    std::printf("watch_start_error %lu\n", error);
    std::fprintf(stderr, "bench_memwatch: could not start (error %lu)\n", error);
    return 1;
  }
  CloseHandle(info.hThread);
  SIZE_T peakWorkingSet = 0, peakPrivate = 0, peakVirtual = 0;
  for (;;) {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(info.hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof counters)) {
      if (counters.PeakWorkingSetSize > peakWorkingSet) peakWorkingSet = counters.PeakWorkingSetSize;
      if (counters.PeakPagefileUsage > peakPrivate) peakPrivate = counters.PeakPagefileUsage;
      if (counters.PrivateUsage > peakPrivate) peakPrivate = counters.PrivateUsage;
    }
    const SIZE_T virtualSize = PeakVirtualSize(info.hProcess);
    if (virtualSize > peakVirtual) peakVirtual = virtualSize;
    if (WaitForSingleObject(info.hProcess, 5) == WAIT_OBJECT_0) break;
  }
  QueryPerformanceCounter(&end);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  std::printf(
      "watch_elapsed_ms %.1f\nwatch_exit_code %lu\nwatch_peak_working_set_bytes %lu\n"
      "watch_peak_private_bytes %lu\n"
      "watch_peak_virtual_bytes %lu\n",
      (end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart, code,
      static_cast<unsigned long>(peakWorkingSet), static_cast<unsigned long>(peakPrivate),
      static_cast<unsigned long>(peakVirtual));
  return 0;
}
