// What every Windows test needs from its surroundings under Wine: where the
// sources and fixtures are, a scratch folder of its own, a child process.
#pragma once

#include <windows.h>

#include <string>

namespace oxtest {

// A Linux path as this process reaches it under Wine (a drive path when the
// folder is on a drive of the prefix); empty when Wine cannot tell.
std::wstring LinuxPath(const std::string& unixPath);
// A path below the source tree, read from the build's copy of the files the
// tests read (the test prefixes reach only the build folder).
std::wstring SourcePath(const wchar_t* relative);
// tests/fixtures/<relative>.
std::wstring FixturePath(const wchar_t* relative);
// The folder of the running test binary, with a trailing backslash (helper
// programs built beside the test live here).
std::wstring BinaryDir();

bool IsWindows64();

// A fresh folder under %TEMP% with a name of its own, removed with everything
// in it when the object goes. Path() ends with a backslash.
class ScratchDir {
 public:
  explicit ScratchDir(const wchar_t* tag = L"oxtest");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::wstring& Path() const { return path_; }
  std::wstring operator/(const wchar_t* name) const { return path_ + name; }

 private:
  std::wstring path_;
};

// Removes a folder and everything in it; true when nothing is left.
bool RemoveTree(const std::wstring& path);

bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool ReadFileBytes(const std::wstring& path, std::string* bytes);
bool FileExists(const std::wstring& path);

// Starts a command line and waits up to timeoutMs; answers the exit code, or
// 0xFFFFFFFF when it could not start or did not end in time (then it is ended).
DWORD RunAndWait(const std::wstring& commandLine, DWORD timeoutMs = 60000);

// A started child process that is ended when the object goes.
class ChildProcess {
 public:
  explicit ChildProcess(const std::wstring& commandLine);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  bool Started() const { return process_ != nullptr; }
  DWORD Pid() const { return pid_; }
  HANDLE Handle() const { return process_; }
  // True when it ended within timeoutMs.
  bool WaitExit(DWORD timeoutMs, DWORD* exitCode = nullptr);

 private:
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
};

std::string Narrow(const std::wstring& text);

}  // namespace oxtest
