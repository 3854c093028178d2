// A COM server stand-in: started with /regserver it writes the command line
// it got into "<its own path>.registered".
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
  wchar_t path[MAX_PATH + 16] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  lstrcatW(path, L".registered");
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(file, commandLine, lstrlenW(commandLine) * sizeof(wchar_t), &written, nullptr);
  CloseHandle(file);
  return 0;
}
