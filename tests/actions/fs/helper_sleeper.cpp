// A process that runs until it is ended. With "window" it also owns a
// top-level window (and leaves when that window is closed).
//   helper_sleeper.exe [window] [ready-event-name]
#include <windows.h>

#include <string.h>

namespace {

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  bool withWindow = args && count > 1 && wcscmp(args[1], L"window") == 0;
  const wchar_t* readyName = nullptr;
  if (args && count > 1 && !withWindow) readyName = args[1];
  if (args && count > 2 && withWindow) readyName = args[2];
  if (withWindow) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"OxTestSleeper";
    RegisterClassW(&windowClass);
    CreateWindowExW(0, L"OxTestSleeper", L"sleeper", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                    instance, nullptr);
  }
  if (readyName) {
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, readyName);
    if (ready) SetEvent(ready);
  }
  if (!withWindow) {
    Sleep(INFINITE);
    return 0;
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
