// A COM server DLL stand-in: its DllRegisterServer writes the path of the
// program that loaded it into "<dll path>.registered".
#include <windows.h>

namespace {
HINSTANCE self;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) self = instance;
  return TRUE;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer() {
  wchar_t marker[MAX_PATH + 16] = {};
  GetModuleFileNameW(self, marker, MAX_PATH);
  lstrcatW(marker, L".registered");
  wchar_t host[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, host, MAX_PATH);
  HANDLE file = CreateFileW(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return E_FAIL;
  DWORD written = 0;
  WriteFile(file, host, lstrlenW(host) * sizeof(wchar_t), &written, nullptr);
  CloseHandle(file);
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllUnregisterServer() { return S_OK; }
