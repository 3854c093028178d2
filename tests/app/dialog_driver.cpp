// Drives a setup dialog from another process, as a user would: finds the
// window, reads control texts and states, clicks, answers message boxes.
// Every command prints its answer on stdout and exits 0 when it could act.
//
//   dialog_driver wait   TITLE [ms]        window with that caption appears (visible)
//   dialog_driver gone   TITLE [ms]        no such window any more
//   dialog_driver text   TITLE ID          control text (UTF-8); ID 0 = caption
//   dialog_driver state  TITLE ID          "visible=V enabled=E"
//   dialog_driver click  TITLE ID          BM_CLICK
//   dialog_driver key    TITLE return|escape|tab   the key pressed on the focused control
//   dialog_driver focused TITLE            the id of the control that has the focus (0: none)
//   dialog_driver default TITLE            the id of the default button (0: none)
//   dialog_driver place  TITLE             "dx=X dy=Y inside=I fits=AD left=L top=T": the window's
//                                          centre minus the centre of its monitor's work area, 1 when
//                                          wholly inside it, whether it fits across and down, its
//                                          corner from the work area's
//   dialog_driver pixel  TITLE ID [X Y]    "RRGGBB" on screen at the centre of the control (or X, Y)
//   dialog_driver face   TITLE             "RRGGBB": the dialog colour (COLOR_BTNFACE)
//   dialog_driver colours TITLE ID MS      the colours at the control's centre over MS
//                                          milliseconds, each time it changes ("FF0000 00FF00")
//   dialog_driver picture TITLE ID RRGGBB  "area=WxH found=WxH+X+Y": the control's size in
//                                          pixels and the box of its pixels near that colour
//   dialog_driver focus  TITLE ID          gives that control the focus
//   dialog_driver progress TITLE           PBM_GETPOS of control 1008
//   dialog_driver close  TITLE             the close box (WM_SYSCOMMAND SC_CLOSE)
//   dialog_driver frame  TITLE             "width=W height=H toolwindow=T appwindow=A visible=V"
//   dialog_driver answer CAPTION yes|no|ok [ms]   a message box: prints its text, presses the button
//   dialog_driver run    COMMAND-LINE...   starts it, waits, prints the whole exit code
//   dialog_driver start  COMMAND-LINE...   starts it and leaves it running; prints its pid
//   dialog_driver list                     every visible top-level window (for a failing test's log)
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

void PrintUtf8(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
  std::printf("%s\n", out.c_str());
}

// The setup dialog and its message boxes share the class and often the
// caption: the dialog is the one with the text control 1001.
struct WindowSearch {
  const wchar_t* title;
  bool wantSetupDialog;
  HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM param) {
  WindowSearch* search = reinterpret_cast<WindowSearch*>(param);
  wchar_t className[64] = {};
  wchar_t caption[512] = {};
  GetClassNameW(window, className, 64);
  GetWindowTextW(window, caption, 512);
  if (wcscmp(className, L"#32770") != 0 || wcscmp(caption, search->title) != 0) return TRUE;
  if (!IsWindowVisible(window)) return TRUE;
  const bool isSetupDialog = GetDlgItem(window, 1001) != nullptr;
  if (isSetupDialog != search->wantSetupDialog) return TRUE;
  search->found = window;
  return FALSE;
}

HWND FindWindowOfKind(const wchar_t* title, DWORD waitMs, bool setupDialog) {
  const DWORD start = GetTickCount();
  for (;;) {
    WindowSearch search = {title, setupDialog, nullptr};
    EnumWindows(&MatchWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    if (GetTickCount() - start >= waitMs) return nullptr;
    Sleep(50);
  }
}

HWND FindDialog(const wchar_t* title, DWORD waitMs) { return FindWindowOfKind(title, waitMs, true); }

HWND Control(HWND dialog, const wchar_t* id) { return GetDlgItem(dialog, _wtoi(id)); }

std::wstring TextOf(HWND window) {
  wchar_t buffer[4096] = {};
  SendMessageW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

int Fail(const char* what) {
  std::fprintf(stderr, "dialog_driver: %s\n", what);
  return 1;
}

// The rest of the command line after the first two words, as typed.
const wchar_t* CommandTail() {
  const wchar_t* line = GetCommandLineW();
  for (int word = 0; word < 2; ++word) {
    bool quoted = false;
    while (*line && (quoted || (*line != L' ' && *line != L'\t'))) {
      if (*line == L'"') quoted = !quoted;
      ++line;
    }
    while (*line == L' ' || *line == L'\t') ++line;
  }
  return line;
}

int RunCommand(bool wait) {
  std::wstring line = CommandTail();
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return Fail("could not start the program");
  }
  CloseHandle(info.hThread);
  if (!wait) {
    std::printf("%lu\n", info.dwProcessId);
    CloseHandle(info.hProcess);
    return 0;
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  std::printf("%lu\n", code);
  return 0;
}

BOOL CALLBACK PrintWindow(HWND window, LPARAM) {
  if (!IsWindowVisible(window)) return TRUE;
  wchar_t className[64] = {};
  wchar_t caption[512] = {};
  GetClassNameW(window, className, 64);
  GetWindowTextW(window, caption, 512);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  std::wstring line = std::wstring(className) + L" [" + caption + L"] pid " + std::to_wstring(pid) +
                      (GetDlgItem(window, 1001) ? L" setup-dialog" : L"");
  PrintUtf8(line.c_str());
  return TRUE;
}

// The control's client area as it is on the screen, as 0xRRGGBB values, top
// row first.
std::vector<unsigned> ScreenPixelsOf(HWND control, int* width, int* height) {
  RECT client = {};
  GetClientRect(control, &client);
  POINT origin = {0, 0};
  ClientToScreen(control, &origin);
  *width = client.right;
  *height = client.bottom;
  std::vector<unsigned> pixels;
  if (*width <= 0 || *height <= 0) return pixels;
  // Only what is on the screen can be read: Wine reads nothing at all when
  // the rectangle reaches past it (a window larger than the desktop).
  const int screenLeft = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int screenTop = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int screenRight = screenLeft + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int screenBottom = screenTop + GetSystemMetrics(SM_CYVIRTUALSCREEN);
  const int fromX = origin.x < screenLeft ? screenLeft - origin.x : 0;
  const int fromY = origin.y < screenTop ? screenTop - origin.y : 0;
  const int toX = origin.x + *width > screenRight ? screenRight - origin.x : *width;
  const int toY = origin.y + *height > screenBottom ? screenBottom - origin.y : *height;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = *width;
  info.bmiHeader.biHeight = -*height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  if (toX > fromX && toY > fromY) {
    BitBlt(memory, fromX, fromY, toX - fromX, toY - fromY, screen, origin.x + fromX, origin.y + fromY,
           SRCCOPY);
  }
  GdiFlush();
  const unsigned* row = static_cast<const unsigned*>(bits);
  pixels.assign(row, row + static_cast<size_t>(*width) * *height);
  for (unsigned& p : pixels) p &= 0xFFFFFF;
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

bool NearColour(unsigned a, unsigned b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > 24 || d < -24) return false;
  }
  return true;
}

int Answer(const wchar_t* caption, const wchar_t* button, DWORD waitMs) {
  HWND box = FindWindowOfKind(caption, waitMs, false);
  if (!box) return Fail("no message box with that caption");
  HWND text = GetDlgItem(box, 0xFFFF);  // the static text of a message box
  PrintUtf8(text ? TextOf(text).c_str() : L"");
  int id = _wcsicmp(button, L"yes") == 0 ? IDYES : _wcsicmp(button, L"no") == 0 ? IDNO : IDOK;
  HWND target = GetDlgItem(box, id);
  if (!target) return Fail("the message box has no such button");
  SendMessageW(target, BM_CLICK, 0, 0);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Sizes and screen pixels in real pixels, as the setup (DPI-aware) sees them.
  SetProcessDPIAware();
  if (argc < 2) return Fail("usage: see the comment at the top of the source");
  const std::wstring command = argv[1];
  if (command == L"run") return RunCommand(true);
  if (command == L"start") return RunCommand(false);
  if (command == L"list") {
    EnumWindows(&PrintWindow, 0);
    return 0;
  }
  if (argc < 3) return Fail("missing title");
  const wchar_t* title = argv[2];
  if (command == L"answer") {
    if (argc < 4) return Fail("missing button");
    return Answer(title, argv[3], argc > 4 ? _wtoi(argv[4]) : 10000);
  }
  if (command == L"gone") {
    const DWORD waitMs = argc > 3 ? _wtoi(argv[3]) : 10000;
    const DWORD start = GetTickCount();
    while (FindWindowOfKind(title, 0, true)) {
      if (GetTickCount() - start >= waitMs) return Fail("the window is still there");
      Sleep(50);
    }
    return 0;
  }
  HWND dialog = FindDialog(title, command == L"wait" && argc > 3 ? _wtoi(argv[3]) : 10000);
  if (!dialog) return Fail("no visible window with that caption");
  if (command == L"wait") return 0;
  if (command == L"close") {
    PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
  }
  if (command == L"progress") {
    std::printf("%ld\n", static_cast<long>(SendMessageW(GetDlgItem(dialog, 1008), PBM_GETPOS, 0, 0)));
    return 0;
  }
  if (command == L"frame") {
    RECT rect = {};
    GetWindowRect(dialog, &rect);
    LONG_PTR ex = GetWindowLongPtrW(dialog, GWL_EXSTYLE);
    std::printf("width=%ld height=%ld toolwindow=%d appwindow=%d visible=%d\n", rect.right - rect.left,
                rect.bottom - rect.top, (ex & WS_EX_TOOLWINDOW) ? 1 : 0, (ex & WS_EX_APPWINDOW) ? 1 : 0,
                IsWindowVisible(dialog) ? 1 : 0);
    return 0;
  }
  if (command == L"face") {
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    std::printf("%02X%02X%02X\n", GetRValue(face), GetGValue(face), GetBValue(face));
    return 0;
  }
  if (command == L"focused" || command == L"default") {
    LRESULT id = 0;
    if (command == L"default") {
      const LRESULT answer = SendMessageW(dialog, DM_GETDEFID, 0, 0);
      id = HIWORD(answer) == DC_HASDEFID ? LOWORD(answer) : 0;
    } else {
      GUITHREADINFO gui = {};
      gui.cbSize = sizeof gui;
      if (GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &gui) && gui.hwndFocus) {
        id = GetDlgCtrlID(gui.hwndFocus);
      }
    }
    std::printf("%ld\n", static_cast<long>(id));
    return 0;
  }
  if (command == L"place") {
    RECT rect = {};
    GetWindowRect(dialog, &rect);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    const bool inside = rect.left >= work.left && rect.top >= work.top && rect.right <= work.right &&
                        rect.bottom <= work.bottom;
    const bool fitsAcross = rect.right - rect.left <= work.right - work.left;
    const bool fitsDown = rect.bottom - rect.top <= work.bottom - work.top;
    std::printf("dx=%ld dy=%ld inside=%d fits=%d%d left=%ld top=%ld\n",
                (rect.left + rect.right - work.left - work.right) / 2,
                (rect.top + rect.bottom - work.top - work.bottom) / 2, inside ? 1 : 0, fitsAcross ? 1 : 0,
                fitsDown ? 1 : 0, rect.left - work.left, rect.top - work.top);
    return 0;
  }
  if (argc < 4) return Fail("missing control or key");
  if (command == L"key") {
    HWND focus = nullptr;
    DWORD thread = GetWindowThreadProcessId(dialog, nullptr);
    GUITHREADINFO gui = {};
    gui.cbSize = sizeof gui;
    if (GetGUIThreadInfo(thread, &gui)) focus = gui.hwndFocus;
    HWND target = focus ? focus : dialog;
    const WPARAM key = _wcsicmp(argv[3], L"return") == 0 ? VK_RETURN
                       : _wcsicmp(argv[3], L"tab") == 0  ? VK_TAB
                                                         : VK_ESCAPE;
    PostMessageW(target, WM_KEYDOWN, key, 1);
    PostMessageW(target, WM_KEYUP, key, 0xC0000001);
    return 0;
  }
  if (command == L"text" && _wtoi(argv[3]) == 0) {
    PrintUtf8(TextOf(dialog).c_str());
    return 0;
  }
  HWND control = Control(dialog, argv[3]);
  if (!control) return Fail("no such control");
  if (command == L"text") {
    PrintUtf8(TextOf(control).c_str());
  } else if (command == L"state") {
    std::printf("visible=%d enabled=%d\n", IsWindowVisible(control) ? 1 : 0,
                IsWindowEnabled(control) ? 1 : 0);
  } else if (command == L"colours") {
    const DWORD start = GetTickCount();
    const DWORD span = argc > 4 ? _wtoi(argv[4]) : 1000;
    std::string seen;
    unsigned last = 0x1000000;
    while (GetTickCount() - start < span) {
      int width = 0, height = 0;
      const std::vector<unsigned> pixels = ScreenPixelsOf(control, &width, &height);
      if (pixels.empty()) return Fail("the control has no area");
      const unsigned now = pixels[static_cast<size_t>(height / 2) * width + width / 2];
      if (now != last) {
        char text[16];
        std::snprintf(text, sizeof text, "%s%06X", seen.empty() ? "" : " ", now);
        seen += text;
        last = now;
      }
      Sleep(20);
    }
    std::printf("%s\n", seen.c_str());
  } else if (command == L"pixel" || command == L"picture") {
    int width = 0, height = 0;
    const std::vector<unsigned> pixels = ScreenPixelsOf(control, &width, &height);
    if (pixels.empty()) return Fail("the control has no area");
    if (command == L"pixel") {
      const int x = argc > 5 ? _wtoi(argv[4]) : width / 2;
      const int y = argc > 5 ? _wtoi(argv[5]) : height / 2;
      if (x < 0 || y < 0 || x >= width || y >= height) return Fail("the point is outside the control");
      std::printf("%06X\n", pixels[static_cast<size_t>(y) * width + x]);
      return 0;
    }
    if (argc < 5) return Fail("missing colour");
    const unsigned wanted = static_cast<unsigned>(wcstoul(argv[4], nullptr, 16));
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (!NearColour(pixels[static_cast<size_t>(y) * width + x], wanted)) continue;
        if (x < left) left = x;
        if (x > right) right = x;
        if (y < top) top = y;
        if (y > bottom) bottom = y;
      }
    }
    if (right < 0) {
      std::printf("area=%dx%d found=none\n", width, height);
    } else {
      std::printf("area=%dx%d found=%dx%d+%d+%d\n", width, height, right - left + 1, bottom - top + 1, left,
                  top);
    }
  } else if (command == L"click") {
    SendMessageW(control, BM_CLICK, 0, 0);
  } else if (command == L"focus") {
    // A control has the focus only while its window is active, as for a user
    // who clicked into it; SetFocus only works on the own thread, the dialog
    // manager's message does the same from outside.
    SetForegroundWindow(dialog);
    PostMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
  } else {
    return Fail("unknown command");
  }
  return 0;
}
