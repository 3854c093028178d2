#include "engine/ox_temp_dir.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <ctime>

namespace {

const DWORD kPathUnits = 520;

std::wstring WithBackslash(std::wstring path) {
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path;
}

bool Usable(const std::wstring& path) {
  return !path.empty() && PathFileExistsW(path.c_str()) && OxFitsAnsiCodePage(path);
}

std::wstring FormatName(const std::wstring& parent, const wchar_t* prefix, uint32_t number,
                        const wchar_t* suffix) {
  wchar_t digits[16];
  wsprintfW(digits, L"%08X", number);
  return parent + prefix + digits + suffix;
}

uint32_t Draw(COxNameDrawer* drawer) {
  return drawer ? drawer->Next() : OxDrawProcessNumber();
}

}  // namespace

bool OxFitsAnsiCodePage(const std::wstring& text) {
  if (text.empty()) return true;
  BOOL usedDefault = FALSE;
  const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(),
                                        static_cast<int>(text.size()), nullptr, 0, nullptr,
                                        &usedDefault);
  return bytes > 0 && !usedDefault;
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
  const uint32_t high = (state_ >> 16) & 0xFFFFu;
  state_ = state_ * 214013u + 2531011u;
  const uint32_t low = (state_ >> 16) & 0xFFFFu;
  return (high << 16) | low;
}

namespace {

// Statically initialised, so the setup program needs neither the C++
// runtime's mutex nor a guarded static for it.
SRWLOCK g_drawerLock = SRWLOCK_INIT;
COxNameDrawer* g_drawer = nullptr;

}  // namespace

uint32_t OxDrawProcessNumber() {
  AcquireSRWLockExclusive(&g_drawerLock);
  if (!g_drawer) g_drawer = new COxNameDrawer(static_cast<uint32_t>(time(nullptr)));
  const uint32_t number = g_drawer->Next();
  ReleaseSRWLockExclusive(&g_drawerLock);
  return number;
}

uint32_t OxCreateFreshDirectory(const std::wstring& parent, const wchar_t* prefix,
                                COxNameDrawer* drawer, std::wstring* created) {
  DWORD error = ERROR_ALREADY_EXISTS;
  for (int attempt = 0; attempt < OX_FRESH_NAME_ATTEMPTS; ++attempt) {
    const std::wstring candidate = FormatName(parent, prefix, Draw(drawer), L"\\");
    // The creation is the test: a directory that exists may belong to another
    // run, which would lose it when this run cleans up.
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      *created = candidate;
      return 0;
    }
    error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) return error;
  }
  return error;
}

uint32_t OxCopyToFreshName(const std::wstring& source, const std::wstring& parent,
                           const wchar_t* prefix, const wchar_t* suffix,
                           COxNameDrawer* drawer, std::wstring* copy) {
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < OX_FRESH_NAME_ATTEMPTS; ++attempt) {
    const std::wstring candidate = FormatName(parent, prefix, Draw(drawer), suffix);
    // Never over an existing file: it may be a copy that is still running.
    if (CopyFileW(source.c_str(), candidate.c_str(), TRUE)) {
      *copy = candidate;
      return 0;
    }
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;
  }
  return error;
}
