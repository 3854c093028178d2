// Holds files open without sharing, as a program of the user might, until a
// stop file appears:  file_holder STOPFILE FILE...
// Writes STOPFILE.ready once every file is held; exits 1 when one cannot be.
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  std::vector<HANDLE> held;
  for (int i = 2; i < argc; ++i) {
    HANDLE file =
        CreateFileW(argv[i], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    held.push_back(file);
  }
  std::wstring ready = std::wstring(argv[1]) + L".ready";
  HANDLE marker =
      CreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
  while (GetFileAttributesW(argv[1]) == INVALID_FILE_ATTRIBUTES) Sleep(50);
  for (HANDLE file : held) CloseHandle(file);
  return 0;
}
