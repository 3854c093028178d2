// Drives a setup dialog from another process, as a user would: finds the
// window, reads control texts and states, clicks, answers message boxes.
// Every command prints its answer on stdout and exits 0 when it could act.
//
//   dialog_driver wait   TITLE [ms]        window with that caption appears (visible)
//   dialog_driver gone   TITLE [ms]        no such window any more
//   dialog_driver text   TITLE ID          control text (UTF-8); ID 0 = caption
//   dialog_driver state  TITLE ID          "visible=V enabled=E"
//   dialog_driver click  TITLE ID          BM_CLICK
//   dialog_driver key    TITLE return|escape   the key pressed on the focused control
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
  if (argc < 4) return Fail("missing control or key");
  if (command == L"key") {
    HWND focus = nullptr;
    DWORD thread = GetWindowThreadProcessId(dialog, nullptr);
    GUITHREADINFO gui = {};
    gui.cbSize = sizeof gui;
    if (GetGUIThreadInfo(thread, &gui)) focus = gui.hwndFocus;
    HWND target = focus ? focus : dialog;
    const WPARAM key = _wcsicmp(argv[3], L"return") == 0 ? VK_RETURN : VK_ESCAPE;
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
    std::printf("visible=%d enabled=%d\n", IsWindowVisible(control) ? 1 : 0, IsWindowEnabled(control) ? 1 : 0);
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
