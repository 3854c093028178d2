// Holds a file open with no sharing until it is ended, so nobody can delete,
// rename or overwrite it.  helper_lock_file.exe <file> <ready-event-name>
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!args || count < 3) return 2;
  HANDLE file = CreateFileW(args[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, args[2]);
  if (ready) SetEvent(ready);
  Sleep(INFINITE);
  return 0;
}
