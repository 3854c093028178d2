#include "app/ox_install_log.h"

#include <shlwapi.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>

#include "core/result_codes.h"
#include "engine/ox_command_line.h"
#include "engine/ox_setup_exec.h"
#include "script/ox_setup_info.h"
#include "support/ox_common.h"
#include "support/ox_failure_context.h"

namespace {

const wchar_t kEngineVersion[] = L"6.3.0.8";

const wchar_t* ModeName(OxRunMode mode) {
  switch (mode) {
    case OX_MODE_INSTALL:
      return L"install";
    case OX_MODE_REPAIR:
      return L"repair";
    case OX_MODE_UPGRADE:
      return L"upgrade";
    case OX_MODE_UNINSTALLER_FILE:
      return L"uninstaller (hands over to a copy)";
    case OX_MODE_UNINSTALL:
      return L"uninstall";
    default:
      return L"none";
  }
}

const wchar_t* TextOr(const COxText& text, const wchar_t* fallback) {
  return text.Wide() ? text.Wide() : fallback;
}

}  // namespace

void OxFormatResult(uint32_t code, wchar_t* out, size_t capacity) {
  const char* name = OxResultCodeName(code);
  if (code == 0) {
    OxFormatW(out, capacity, L"0x00000000 success");
  } else if (name) {
    OxFormatW(out, capacity, L"0x%08X %hs", code, name);
  } else if (code & 0x80000000u) {
    OxFormatW(out, capacity, L"0x%08X (HRESULT)", code);
  } else {
    OxFormatW(out, capacity, L"0x%08X (Windows error %u)", code, code);
  }
  // The system's own words beside the number.
  wchar_t system[256];
  if (OxSystemMessage(code, system, 256)) {
    const size_t used = wcslen(out);
    OxFormatW(out + used, capacity - used, L": %ls", system);
  }
}

COxInstallLog::COxInstallLog(const COxSetupExec& exec) : exec_(exec) { InitializeCriticalSection(&lock_); }

COxInstallLog::~COxInstallLog() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  DeleteCriticalSection(&lock_);
}

bool COxInstallLog::Open(const wchar_t* path, const wchar_t* startDirectory, bool append) {
  if (!path || !*path) return false;
  wchar_t full[MAX_PATH] = {};
  if (PathIsRelativeW(path) && startDirectory && *startDirectory) {
    if (!PathCombineW(full, startDirectory, path)) return false;
  } else if (!GetFullPathNameW(path, MAX_PATH, full, nullptr)) {
    return false;
  }
  // A new log starts empty; the uninstall copy adds to the one its uninstaller
  // began.
  if (!append) {
    HANDLE fresh = CreateFileW(full, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (fresh == INVALID_HANDLE_VALUE) return false;
    CloseHandle(fresh);
  }
  // Shared for reading and writing: the log can be watched while the run goes
  // on, and the uninstaller that hands over is still writing while its copy
  // writes too. Both write with append access, so every line lands at the
  // end, whoever wrote last, and neither overwrites the other.
  file_ = CreateFileW(full, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file_ == INVALID_HANDLE_VALUE) return false;
  OxStrCopyW(path_, MAX_PATH, full);
  startTick_ = GetTickCount();
  LARGE_INTEGER size = {};
  if (GetFileSizeEx(file_, &size) && size.QuadPart == 0) {
    static const unsigned char kBom[] = {0xEF, 0xBB, 0xBF};
    DWORD written = 0;
    WriteFile(file_, kBom, sizeof kBom, &written, nullptr);
  }
  return true;
}

void COxInstallLog::WriteLine(const wchar_t* format, ...) {
  if (file_ == INVALID_HANDLE_VALUE) return;
  wchar_t body[2048];
  va_list args;
  va_start(args, format);
  OxFormatVW(body, 2048, format, args);  // a cut line is still worth keeping
  va_end(args);
  wchar_t line[2100];
  DWORD elapsed = GetTickCount() - startTick_;
  OxFormatW(line, 2100, L"[%6lu.%03lu] %ls\r\n", elapsed / 1000, elapsed % 1000, body);
  char utf8[6400];
  int n = WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, sizeof utf8, nullptr, nullptr);
  if (n <= 1) return;
  EnterCriticalSection(&lock_);
  DWORD written = 0;
  WriteFile(file_, utf8, static_cast<DWORD>(n - 1), &written, nullptr);
  // Each line goes to the system as it is written (nothing is buffered in
  // this process), so a crash of the setup keeps every line so far. No flush
  // to the disk: right after the extraction that waits for the whole
  // package's data to be written out, half a second for 200 MB.
  LeaveCriticalSection(&lock_);
}

void COxInstallLog::WriteStart(const COxSetupExec& exec) {
  WriteLine(L"OxSetupNew %ls", kEngineVersion);
  WriteLine(L"command line: %ls", GetCommandLineW());
  WriteLine(L"run mode: %d (%ls), silent %u, uninstall copy %u, self-removal allowed %u", exec.Mode(),
            ModeName(exec.Mode()), exec.Silent(), exec.UninstallCopy(), exec.SelfRemovalAllowed());
  OSVERSIONINFOEXW version = {};
  OxGetVersionInfo(&version);
  WriteLine(L"Windows %lu.%lu build %lu, product type %u, %ls, os code 0x%X", version.dwMajorVersion,
            version.dwMinorVersion, version.dwBuildNumber, version.wProductType,
            OxIsOs64Bit() ? L"64-bit" : L"32-bit", OxGetOsVersionCode());
}

void COxInstallLog::WritePrepared(COxSetupExec& exec, bool prepared) {
  wchar_t result[512];
  OxFormatResult(exec.LastResult(), result, 512);
  WriteLine(L"preparation: %ls%ls", prepared ? L"done" : L"FAILED, ", prepared ? L"" : result);
  const wchar_t* packageProblem = exec.PackageProblem();
  if (packageProblem && *packageProblem) WriteLine(L"package: %ls", packageProblem);
  const wchar_t* problem = exec.PreparationProblem();
  if (!prepared && problem && *problem) WriteLine(L"preparation refused: %ls", problem);
  OxFailureContext failure;
  if (!prepared && OxLastFailure(&failure)) {
    wchar_t text[2048];
    OxFormatFailureForLog(failure, exec.LastResult(), text, 2048);
    WriteLine(L"preparation failed %ls", text);
  }
  const COxSetupInfo& info = exec.SetupInfo();
  WriteLine(L"work directory: %ls", TextOr(info.workDir, L"(none)"));
  if (!prepared) return;
  WriteLine(L"product: code \"%ls\", name \"%ls\", publisher \"%ls\", version %u.%u.%u.%u",
            TextOr(info.productCode, L""), TextOr(info.productName, L""), TextOr(info.publisher, L""),
            info.version[0], info.version[1], info.version[2], info.version[3]);
  WriteLine(L"install directory: %ls", TextOr(info.installDir, L""));
}

void COxInstallLog::WriteNote(const wchar_t* text) { WriteLine(L"%ls", text); }

void COxInstallLog::WriteEnd(const COxSetupExec& exec, uint32_t exitStatus) {
  const OxRunOutcome outcome = exec.Outcome();
  wchar_t result[512];
  OxFormatResult(exec.LastResult(), result, 512);
  if (outcome.handedOver || outcome.handOverFailed) {
    // The installed uninstaller runs no list of its own: its part is the
    // hand-over, and the copy's lines follow with the uninstall's outcome.
    WriteLine(L"outcome: hand-over to the uninstall copy %ls, last failure %ls",
              outcome.handedOver ? L"done" : L"FAILED", result);
  } else {
    WriteLine(L"outcome: main list %ls, cancelled %ls, another instance %ls, last failure %ls",
              outcome.mainListSucceeded ? L"succeeded" : L"did not succeed",
              outcome.cancelled ? L"yes" : L"no", outcome.anotherInstance ? L"yes" : L"no", result);
  }
  if (outcome.rolledBack) {
    WriteLine(L"rolled back: yes, %ls",
              outcome.rollbackIncomplete ? L"INCOMPLETE (some undos failed)" : L"complete");
  }
  WriteLine(L"files left for the next restart: %ls", outcome.restartNeeded ? L"yes" : L"no");
  WriteLine(L"exit code: %u", exitStatus);
}

void COxInstallLog::OnCommandLineRead() {
  if (IsOpen()) return;
  const wchar_t* path = exec_.LogPath();
  if (path && *path && Open(path, nullptr, exec_.UninstallCopy())) WriteStart(exec_);
}

void COxInstallLog::OnPackagePrepared(uint32_t entries, uint32_t direct) {
  WriteLine(
      L"package: %u entries, %u written by File steps straight from the package, %u into the work directory",
      entries, direct, entries - direct);
}

void COxInstallLog::OnMessage(const wchar_t* text, bool shown) {
  WriteLine(L"message%ls: %ls", shown ? L"" : L" (not shown, the run is silent)", text ? text : L"");
}

void COxInstallLog::OnRollback(const wchar_t* line) { WriteLine(L"%ls", line ? line : L""); }
void COxInstallLog::OnNote(const wchar_t* text) { WriteLine(L"%ls", text ? text : L""); }

void COxInstallLog::OnListStart(const wchar_t* listName, uint32_t total) {
  WriteLine(L"list \"%ls\": %u element(s)", listName, total);
}

void COxInstallLog::OnAction(const OxActionEvent& event) {
  const wchar_t* description = event.description && *event.description ? event.description : L"";
  if (!event.executed) {
    if (event.result == 0xFFFFFFFF) {
      WriteLine(L"  %u/%u %ls: no such action", event.index + 1, event.total, event.actionName);
    } else if (event.result != 0) {
      wchar_t result[512];
      OxFormatResult(event.result, result, 512);
      WriteLine(L"  %u/%u %ls: cannot be described (attributes or template): %ls", event.index + 1,
                event.total, event.actionName, result);
    } else {
      WriteLine(L"  %u/%u %ls: %ls", event.index + 1, event.total, event.actionName, description);
    }
    return;
  }
  wchar_t result[512];
  OxFormatResult(event.result, result, 512);
  WriteLine(L"  %u/%u %ls done: %ls%ls%ls%ls%ls", event.index + 1, event.total, event.actionName, result,
            event.result != 0 && event.excused ? L" (excused, the run goes on)" : L"",
            event.leftForRestart ? L", left a file for the next restart" : L"", *description ? L" - " : L"",
            description);
  if (event.failure && *event.failure)
    WriteLine(L"  %u/%u %ls failed %ls", event.index + 1, event.total, event.actionName, event.failure);
}

void COxInstallLog::OnListEnd(const wchar_t* listName, uint32_t result) {
  wchar_t text[512];
  OxFormatResult(result, text, 512);
  WriteLine(L"list \"%ls\" ended: %ls", listName, text);
}
