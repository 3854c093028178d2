/*
 * Picks a directory for a run's temporary files and creates directories or file copies there under
 * names that did not exist before. Both creating functions build a candidate from a drawn number
 * and let the creating call itself decide whether the name is free, drawing again on a collision.
 * Numbers come from the drawer the caller passes, or from the system generator when it passes
 * none. Behind that generator stands one process-wide drawer, shared by all threads under a lock.
 * Results go to the out parameters on success only.
 */
#include "engine/ox_temp_dir.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <ctime>

#include "engine/ox_private_security.h"
#include "support/ox_scoped.h"
#include "support/ox_system_library.h"

namespace {

// Counted in UTF-16 units, not bytes, and twice MAX_PATH (260).
const DWORD kPathUnits = 520;

std::wstring WithBackslash(std::wstring path) {
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path;
}

bool Usable(const std::wstring& path) {
  return !path.empty() && PathFileExistsW(path.c_str()) && OxFitsAnsiCodePage(path);
}

// The number is padded to eight digits, so names of one prefix have equal length: parent "C:\T\",
// prefix "ab", number 0x1A2B and suffix ".exe" give "C:\T\ab00001A2B.exe".
std::wstring FormatName(const std::wstring& parent, const wchar_t* prefix, uint32_t number,
                        const wchar_t* suffix) {
  wchar_t digits[16];
  wsprintfW(digits, L"%08X", number);
  return parent + prefix + digits + suffix;
}

uint32_t Draw(COxNameDrawer* drawer) { return drawer ? drawer->Next() : OxDrawProcessNumber(); }

}  // namespace

bool OxFitsCodePage(const std::wstring& text, UINT codePage, OxWideToBytesFn convert) {
  // The conversion call fails for a length of zero, which would read as a text that does not fit.
  if (text.empty()) return true;
  const int units = static_cast<int>(text.size());
  if (codePage == CP_UTF8) {
    // UTF-8 takes neither WC_NO_BEST_FIT_CHARS nor the used-default flag
    // (Windows refuses both); only a lone surrogate has no form in it.
    return convert(CP_UTF8, WC_ERR_INVALID_CHARS, text.c_str(), units, nullptr, 0, nullptr, nullptr) > 0;
  }
  // With no output buffer the call just counts bytes. The no-best-fit flag matters: without it a
  // character could be swapped for a similar one unreported, and the converted path would name
  // something else.
  BOOL usedDefault = FALSE;
  const int bytes =
      convert(codePage, WC_NO_BEST_FIT_CHARS, text.c_str(), units, nullptr, 0, nullptr, &usedDefault);
  return bytes > 0 && !usedDefault;
}

bool OxFitsAnsiCodePage(const std::wstring& text) {
  return OxFitsCodePage(text, GetACP(), WideCharToMultiByte);
}

bool OxChooseTempDirectory(std::wstring* out) {
  wchar_t buffer[kPathUnits] = {};
  if (GetTempPathW(kPathUnits, buffer) && Usable(buffer)) {
    *out = WithBackslash(buffer);
    return true;
  }
  wchar_t longForm[kPathUnits] = {};
  if (buffer[0] && GetLongPathNameW(buffer, longForm, kPathUnits) && Usable(longForm)) {
    *out = WithBackslash(longForm);
    return true;
  }
  // Filled only when the Windows folder exists, so the last fallback below need not test existence
  // again.
  std::wstring windowsDir;
  wchar_t windows[kPathUnits] = {};
  if (GetWindowsDirectoryW(windows, kPathUnits) && PathFileExistsW(windows)) {
    windowsDir = WithBackslash(windows);
    const std::wstring windowsTemp = windowsDir + L"Temp\\";
    if (Usable(windowsTemp)) {
      *out = windowsTemp;
      return true;
    }
  }
  wchar_t common[kPathUnits] = {};
  // FALSE asks for the path without creating the folder.
  if (SHGetSpecialFolderPathW(nullptr, common, CSIDL_COMMON_APPDATA, FALSE)) {
    const std::wstring commonDir = WithBackslash(common);
    if (Usable(commonDir)) {
      *out = commonDir;
      return true;
    }
  }
  if (!windowsDir.empty() && OxFitsAnsiCodePage(windowsDir)) {
    *out = windowsDir;
    return true;
  }
  return false;
}

uint32_t COxNameDrawer::Next() {
  // Two steps of the classic C library generator, so that all eight digits
  // of the name vary.
  state_ = state_ * 214013u + 2531011u;
  // The low 16 bits of the state are dropped because they repeat with short periods in this kind
  // of generator. Seed 0 steps to 0x00269EC3, giving high 0x0026; the second step gives low
  // 0x1E27, so the first number is 0x00261E27. The unsigned arithmetic wraps by design.
  const uint32_t high = (state_ >> 16) & 0xFFFFu;
  state_ = state_ * 214013u + 2531011u;
  const uint32_t low = (state_ >> 16) & 0xFFFFu;
  return (high << 16) | low;
}

namespace {

// Statically initialised, so the setup program needs neither the C++
// runtime's mutex nor a guarded static for it.
SRWLOCK g_drawerLock = SRWLOCK_INIT;
// Created on first need and kept until the process ends; read and changed only while g_drawerLock
// is held.
COxNameDrawer* g_drawer = nullptr;

}  // namespace

OxRandomCalls OxRealRandomCalls() {
  OxRandomCalls calls = {};
  calls.bcryptGenRandom = OxSystemProc<decltype(calls.bcryptGenRandom)>(L"bcrypt.dll", "BCryptGenRandom");
  // Finds advapi32 only if the process has already loaded it; otherwise the pointer stays null and
  // OxSystemRandom skips that generator.
  HMODULE advapi = GetModuleHandleW(L"advapi32.dll");
  if (advapi) {
    calls.rtlGenRandom = reinterpret_cast<decltype(calls.rtlGenRandom)>(
        reinterpret_cast<void (*)()>(GetProcAddress(advapi, "SystemFunction036")));
  }
  return calls;
}

bool OxSystemRandom(const OxRandomCalls& calls, uint32_t* number) {
  // BCRYPT_USE_SYSTEM_PREFERRED_RNG: no algorithm handle needed.
  const unsigned long kSystemPreferred = 0x00000002;
  unsigned char bytes[4] = {};
  // An NTSTATUS of zero or more means success, whereas the other generator answers nonzero for
  // success. The first byte becomes the lowest: 01 02 03 04 gives 0x04030201.
  if (calls.bcryptGenRandom && calls.bcryptGenRandom(nullptr, bytes, 4, kSystemPreferred) >= 0) {
    *number =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
  }
  if (calls.rtlGenRandom && calls.rtlGenRandom(bytes, 4)) {
    *number =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
  }
  return false;
}

uint32_t OxDrawProcessNumber() {
  static const OxRandomCalls calls = OxRealRandomCalls();
  uint32_t number = 0;
  if (OxSystemRandom(calls, &number)) return number;
  // The lock covers the draw as well as the creation: two threads stepping the same state together
  // could get the same number.
  AcquireSRWLockExclusive(&g_drawerLock);
  if (!g_drawer) {
    // The shift binds tighter than ^, so the process id's low 16 bits land in the seed's upper
    // half, where they separate processes started at the same moment.
    g_drawer = new COxNameDrawer(static_cast<uint32_t>(time(nullptr)) ^ GetCurrentProcessId() << 16 ^
                                 GetTickCount());
  }
  number = g_drawer->Next();
  ReleaseSRWLockExclusive(&g_drawerLock);
  return number;
}

const OxCreateCalls& OxRealCreateCalls() {
  static const OxCreateCalls calls = {CreateDirectoryW, CreateFileW};
  return calls;
}

uint32_t OxCreateFreshDirectory(const std::wstring& parent, const wchar_t* prefix, COxNameDrawer* drawer,
                                std::wstring* created, const OxCreateCalls& calls) {
  COxPrivateSecurity security;
  if (!security.Attributes()) return security.Error();
  DWORD error = ERROR_ALREADY_EXISTS;
  for (int attempt = 0; attempt < OX_FRESH_NAME_ATTEMPTS; ++attempt) {
    const std::wstring candidate = FormatName(parent, prefix, Draw(drawer), L"\\");
    // The creation is the test: a directory that exists may belong to another
    // run, which would lose it when this run cleans up.
    if (calls.createDirectory(candidate.c_str(), security.Attributes())) {
      *created = candidate;
      return 0;
    }
    error = GetLastError();
    // Only a taken name is worth another draw; a missing parent or denied access would fail the
    // same way each time. When all attempts collide, the caller gets ERROR_ALREADY_EXISTS.
    if (error != ERROR_ALREADY_EXISTS) return error;
  }
  return error;
}

namespace {

// Writes source's bytes to the open file.
DWORD CopyBytes(const std::wstring& source, HANDLE target) {
  ScopedHandle from(CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!from) return GetLastError();
  static const DWORD kChunk = 64 * 1024;
  std::string buffer(kChunk, '\0');
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(from.Get(), &buffer[0], kChunk, &read, nullptr)) return GetLastError();
    // A successful read of zero bytes marks the end of the file, so an empty source yields an
    // empty copy.
    if (read == 0) return 0;
    DWORD written = 0;
    if (!WriteFile(target, buffer.data(), read, &written, nullptr)) return GetLastError();
    // A short write can come without an error; going on would report a truncated copy as complete.
    if (written != read) return ERROR_WRITE_FAULT;
  }
}

}  // namespace

uint32_t OxCopyToFreshName(const std::wstring& source, const std::wstring& parent, const wchar_t* prefix,
                           const wchar_t* suffix, COxNameDrawer* drawer, std::wstring* copy,
                           const OxCreateCalls& calls) {
  COxPrivateSecurity security;
  if (!security.Attributes()) return security.Error();
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < OX_FRESH_NAME_ATTEMPTS; ++attempt) {
    const std::wstring candidate = FormatName(parent, prefix, Draw(drawer), suffix);
    // Never over an existing file (CREATE_NEW): it may be a copy that is
    // still running. Nobody else may open it while it is written.
    HANDLE created = calls.createFile(candidate.c_str(), GENERIC_WRITE, 0, security.Attributes(), CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      // Either code means the name is taken, so the loop draws again.
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;
      continue;
    }
    ScopedHandle target(created);
    const DWORD copied = CopyBytes(source, target.Get());
    // Closed before the deletion below, which would fail while this unshared handle is open, and
    // before the caller receives the path and may open the copy.
    target.Reset();
    if (copied != 0) {
      // A failed copy leaves no partial file behind, and its error is returned without trying
      // another name.
      DeleteFileW(candidate.c_str());
      return copied;
    }
    *copy = candidate;
    return 0;
  }
  return error;
}
