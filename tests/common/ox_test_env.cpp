/*
 * Gives tests their files, scratch folders and child processes, mostly as thin layers over Win32
 * calls. Source and fixture paths are all built on one translated root, so when that translation
 * fails they come out relative. The two classes tie cleanup to scope: a scratch folder is deleted
 * and a running child is ended when its object goes. Declare a ScratchDir before a ChildProcess
 * that uses it, so that the child is destroyed first and no longer holds files there.
 */
#include "tests/common/ox_test_env.h"

#include <atomic>
#include <cstdio>
#include <vector>

namespace oxtest {

std::wstring LinuxPath(const std::string& unixPath) {
  // Wine's own translation, through whichever drive reaches the folder (the
  // prefixes map only the build folder). Not a Windows call: looked up.
  using ToDos = wchar_t* (*)(const char*);
  auto toDos = reinterpret_cast<ToDos>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (toDos == nullptr) return std::wstring();
  wchar_t* dos = toDos(unixPath.c_str());
  if (dos == nullptr) return std::wstring();
  std::wstring path = dos;
  // Wine allocates this string on the process heap and leaves it to the caller to free, hence the
  // copy first.
  HeapFree(GetProcessHeap(), 0, dos);
  return path;
}

std::wstring SourcePath(const wchar_t* relative) {
  std::wstring path = LinuxPath(OX_TEST_SOURCE_COPY);
  // An empty root gets no backslash, which would otherwise turn the result into a path from the
  // root of the current drive.
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  for (const wchar_t* p = relative; *p; ++p) path += (*p == L'/') ? L'\\' : *p;
  return path;
}

std::wstring FixturePath(const wchar_t* relative) {
  return SourcePath((std::wstring(L"tests/fixtures/") + relative).c_str());
}

std::wstring BinaryDir() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir = path;
  // "C:\t\a.exe" becomes "C:\t\"; without any backslash, npos + 1 wraps to 0 and the result is
  // empty.
  dir.erase(dir.find_last_of(L'\\') + 1);
  return dir;
}

bool IsWindows64() {
  SYSTEM_INFO info = {};
  // Unlike GetSystemInfo, this reports the real processor to a 32-bit process under WOW64 too.
  GetNativeSystemInfo(&info);
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
         info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64 ||
         info.wProcessorArchitecture == 12 /* ARM64 */;
}

ScratchDir::ScratchDir(const wchar_t* tag) {
  static std::atomic<unsigned> counter{0};
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  for (;;) {
    wchar_t name[MAX_PATH];
    swprintf(name, MAX_PATH, L"%ls%ls_%lu_%u_%lu\\", temp, tag, GetCurrentProcessId(), counter++,
             GetTickCount());
    if (CreateDirectoryW(name, nullptr)) {
      path_ = name;
      return;
    }
    // Only a name collision is worth another pass, which takes the next counter value. After any
    // other error path_ stays empty, and the destructor then removes nothing.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return;
  }
}

ScratchDir::~ScratchDir() {
  if (!path_.empty()) RemoveTree(path_);
}

bool RemoveTree(const std::wstring& path) {
  std::wstring dir = path;
  if (!dir.empty() && dir.back() == L'\\') dir.pop_back();
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring child = dir + L"\\" + name;
      // DeleteFileW refuses a read-only file, so the attributes are reset first.
      SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      // A junction or directory link is removed as itself; descending into it would delete the
      // contents of its target.
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveTree(child);
      } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryW(child.c_str());
      } else {
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  RemoveDirectoryW(dir.c_str());
  // Judged by what is left, so a folder that never existed also counts as removed.
  return GetFileAttributesW(dir.c_str()) == INVALID_FILE_ATTRIBUTES;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok =
      bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

bool ReadFileBytes(const std::wstring& path, std::string* bytes) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bytes->clear();
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes->append(buffer, got);
  CloseHandle(file);
  return true;
}

bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

DWORD RunAndWait(const std::wstring& commandLine, DWORD timeoutMs) {
  ChildProcess child(commandLine);
  DWORD code = 0xFFFFFFFF;
  // On a timeout the child is still running here; its destructor ends it on return.
  if (!child.Started() || !child.WaitExit(timeoutMs, &code)) return 0xFFFFFFFF;
  return code;
}

ChildProcess::ChildProcess(const std::wstring& commandLine) {
  // CreateProcessW may write into its command line, so it gets a mutable, terminated copy.
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    pid_ = info.dwProcessId;
  }
}

ChildProcess::~ChildProcess() {
  if (!process_) return;
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_, 1);
    // TerminateProcess returns before the process is gone, so this waits for up to five seconds.
    WaitForSingleObject(process_, 5000);
  }
  CloseHandle(process_);
}

bool ChildProcess::WaitExit(DWORD timeoutMs, DWORD* exitCode) {
  // A timeout leaves the child running, and the wait can be repeated.
  if (!process_ || WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) return false;
  if (exitCode) GetExitCodeProcess(process_, exitCode);
  return true;
}

std::string Narrow(const std::wstring& text) {
  // With length -1 the count includes the terminator: "é" gives n = 3, and two bytes are kept.
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
  return out;
}

}  // namespace oxtest
