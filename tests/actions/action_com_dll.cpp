// A stand-in COM server DLL: its registration leaves "<dll path>.registered"
// beside it, holding the path of the program that registered it, so a test
// sees which file was registered, that it was, and by which regsvr32.
#include <windows.h>

#include <string>

namespace {
HMODULE g_self = nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_self = instance;
  return TRUE;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(g_self, path, MAX_PATH);
  std::wstring marker = std::wstring(path) + L".registered";
  HANDLE h = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return E_FAIL;
  wchar_t host[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, host, MAX_PATH);
  DWORD written = 0;
  WriteFile(h, host, static_cast<DWORD>(wcslen(host) * sizeof(wchar_t)), &written, nullptr);
  CloseHandle(h);
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllUnregisterServer() { return S_OK; }
