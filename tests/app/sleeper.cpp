// A program that takes its time: the dialog tests use it to keep a run busy.
// Sleeps for the milliseconds in OX_SLEEPER_MS, else for its argument.
#include <windows.h>

#include <cstdlib>

int wmain(int argc, wchar_t** argv) {
  wchar_t fromEnv[32] = {};
  DWORD ms = argc > 1 ? static_cast<DWORD>(_wtoi(argv[1])) : 1000;
  if (GetEnvironmentVariableW(L"OX_SLEEPER_MS", fromEnv, 32) > 0) ms = static_cast<DWORD>(_wtoi(fromEnv));
  Sleep(ms);
  return 0;
}
