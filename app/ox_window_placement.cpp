#include "app/ox_window_placement.h"

POINT OxCentredPosition(const RECT& work, int width, int height) {
  POINT corner;
  corner.x = work.left + (work.right - work.left - width) / 2;
  corner.y = work.top + (work.bottom - work.top - height) / 2;
  if (corner.x + width > work.right) corner.x = work.right - width;
  if (corner.y + height > work.bottom) corner.y = work.bottom - height;
  if (corner.x < work.left) corner.x = work.left;
  if (corner.y < work.top) corner.y = work.top;
  return corner;
}

namespace {

bool WorkAreaAtPointer(HWND window, RECT* work) {
  POINT pointer;
  HMONITOR monitor = GetCursorPos(&pointer) ? MonitorFromPoint(pointer, MONITOR_DEFAULTTONEAREST)
                                            : MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  if (monitor && GetMonitorInfoW(monitor, &info)) {
    *work = info.rcWork;
    return true;
  }
  return SystemParametersInfoW(SPI_GETWORKAREA, 0, work, 0) != FALSE;
}

}  // namespace

void OxCentreOnPointerMonitor(HWND window) {
  RECT work;
  if (!WorkAreaAtPointer(window, &work)) return;
  // Twice at most: a per-monitor aware window that lands on a monitor of
  // another DPI is resized by the move, and is centred again at its new size.
  for (int round = 0; round < 2; ++round) {
    RECT frame;
    if (!GetWindowRect(window, &frame)) return;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const POINT corner = OxCentredPosition(work, width, height);
    if (corner.x == frame.left && corner.y == frame.top) return;
    SetWindowPos(window, nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT moved;
    if (!GetWindowRect(window, &moved)) return;
    if (moved.right - moved.left == width && moved.bottom - moved.top == height) return;
  }
}

UINT OxWindowDpi(HWND window) {
  typedef UINT(WINAPI * DpiForWindow)(HWND);
  // Looked up, not imported: older Windows would refuse to start the program.
  static const DpiForWindow dpiForWindow = reinterpret_cast<DpiForWindow>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (dpiForWindow) {
    const UINT dpi = dpiForWindow(window);
    if (dpi != 0) return dpi;
  }
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}
