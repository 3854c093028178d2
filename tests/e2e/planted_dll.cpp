// A DLL planted under the names of system DLLs: whoever loads it appends its
// path to the file OX_PLANTED_MARKER names. It exports nothing, as a
// hijacker's copy need not.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t marker[MAX_PATH] = {};
  if (!GetEnvironmentVariableW(L"OX_PLANTED_MARKER", marker, MAX_PATH)) return TRUE;
  char line[MAX_PATH + 2] = {};
  DWORD length = GetModuleFileNameA(instance, line, MAX_PATH);
  line[length++] = '\n';
  HANDLE file = CreateFileW(marker, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return TRUE;
  DWORD written = 0;
  WriteFile(file, line, length, &written, nullptr);
  CloseHandle(file);
  return TRUE;
}
