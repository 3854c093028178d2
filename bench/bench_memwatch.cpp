// Runs a program and watches it from outside: wall time, exit code, and the
// peak working set and peak private bytes the platform counted for it, so the
// shipped engine needs no switch of its own for a benchmark.
//   bench_memwatch COMMAND-LINE...
// Prints "elapsed_ms N", "exit_code N", "peak_working_set_bytes N",
// "peak_private_bytes N".
#include <windows.h>
#include <psapi.h>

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
    std::fprintf(stderr, "bench_memwatch: could not start (error %lu)\n", GetLastError());
    return 1;
  }
  CloseHandle(info.hThread);
  SIZE_T peakWorkingSet = 0, peakPrivate = 0;
  for (;;) {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(info.hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof counters)) {
      if (counters.PeakWorkingSetSize > peakWorkingSet) peakWorkingSet = counters.PeakWorkingSetSize;
      if (counters.PeakPagefileUsage > peakPrivate) peakPrivate = counters.PeakPagefileUsage;
      if (counters.PrivateUsage > peakPrivate) peakPrivate = counters.PrivateUsage;
    }
    if (WaitForSingleObject(info.hProcess, 5) == WAIT_OBJECT_0) break;
  }
  QueryPerformanceCounter(&end);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  std::printf("elapsed_ms %.1f\nexit_code %lu\npeak_working_set_bytes %lu\npeak_private_bytes %lu\n",
              (end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart, code,
              static_cast<unsigned long>(peakWorkingSet), static_cast<unsigned long>(peakPrivate));
  return 0;
}
