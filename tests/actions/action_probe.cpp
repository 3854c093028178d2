// A small program the action tests start, end and ask about.
//   probe sleep                     stays up until it is ended (two minutes at most)
//   probe /regserver                leaves "<own path>.registered" (a COM server EXE's registration)
//   probe record <file> [<event>]   writes how it was shown and its parameters to <file>, then waits
//                                   for the named event when one is given, then appends "end"
//   probe load <dll> <event>        loads <dll>, signals the named event and stays up like sleep
//   probe hold <file> <event>       opens <file> sharing nothing, signals the event, stays up
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

const DWORD kLongestLife = 120000;

std::wstring OwnPath() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

bool AppendLine(const std::wstring& file, const std::string& line) {
  HANDLE h = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
  return written == text.size();
}

std::string Utf8(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
  return out;
}

// The text after the program name on the command line, as the starter passed it.
const wchar_t* Parameters() {
  const wchar_t* p = GetCommandLineW();
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t') ++p;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  return p;
}

int Record(const std::wstring& file, const wchar_t* eventName) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  char line[64];
  snprintf(line, sizeof line, "show=%d", (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1);
  if (!AppendLine(file, line)) return 3;
  AppendLine(file, "params=" + Utf8(Parameters()));
  if (eventName) {
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, eventName);
    if (event) {
      WaitForSingleObject(event, kLongestLife);
      CloseHandle(event);
    }
  } else {
    // A starter that claims to wait but does not would usually still find "end" missing.
    Sleep(300);
  }
  AppendLine(file, "end");
  return 0;
}

int SignalAndSleep(const wchar_t* eventName) {
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName);
  if (ready) {
    SetEvent(ready);
    CloseHandle(ready);
  }
  Sleep(kLongestLife);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  std::wstring mode = argv[1];
  if (mode == L"sleep") {
    Sleep(kLongestLife);
    return 0;
  }
  if (_wcsicmp(argv[1], L"/regserver") == 0) {
    return AppendLine(OwnPath() + L".registered", "regserver") ? 0 : 3;
  }
  if (mode == L"record" && argc >= 3) return Record(argv[2], argc >= 4 ? argv[3] : nullptr);
  if (mode == L"load" && argc >= 4) {
    if (!LoadLibraryW(argv[2])) return 4;
    return SignalAndSleep(argv[3]);
  }
  if (mode == L"hold" && argc >= 4) {
    HANDLE file = CreateFileW(argv[2], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 4;
    return SignalAndSleep(argv[3]);
  }
  return 2;
}
