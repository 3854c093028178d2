// The Quillbox agent: a background program with one hidden window, started by
// the installer (without waiting for it) and ended by the installer and the
// uninstaller before they replace or remove its file. "/sync" (the scheduled
// task's argument) does one round of nothing and ends.
#include <windows.h>

#include <cwchar>

namespace {

LRESULT CALLBACK AgentWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  if (commandLine && wcsstr(commandLine, L"/sync")) return 0;
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = AgentWindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"QuillboxAgent";
  if (!RegisterClassW(&windowClass)) return 1;
  // A top-level window that is never shown: the installer's way of asking a
  // program to end is WM_CLOSE to its first top-level window.
  HWND window = CreateWindowExW(0, L"QuillboxAgent", L"Quillbox Agent", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                nullptr, instance, nullptr);
  if (!window) return 1;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
