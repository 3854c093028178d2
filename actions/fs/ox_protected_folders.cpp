// The folders a tree delete refuses. A script variable that comes out empty
// turns "$(dir)\Cache" into "\Cache" and "$(dir)" into "": the installer
// must then not remove a drive, a share or a folder of the system.
#include <windows.h>
#include <shlobj.h>
#include <userenv.h>

#include <string>
#include <vector>

#include "actions/fs/ox_fs_internal.h"
#include "actions/guards/ox_protected_paths.h"
#include "support/ox_system_library.h"

namespace {

std::wstring fullPathOf(const std::wstring& text) {
  DWORD needed = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return text;
  std::wstring full(needed, L'\0');
  DWORD length = GetFullPathNameW(text.c_str(), needed, &full[0], nullptr);
  if (length == 0 || length >= needed) return text;
  full.resize(length);
  return full;
}

std::wstring longPathOf(const std::wstring& path) {
  // Only a short alias ("PROGRA~1") has a long name to look up: the system
  // makes every alias with a '~'. The lookup costs one folder listing per
  // part of the path, for each of the hundred folders the set holds.
  if (path.find(L'~') == std::wstring::npos) return path;
  DWORD needed = GetLongPathNameW(path.c_str(), nullptr, 0);
  if (needed == 0) return path;
  std::wstring longPath(needed, L'\0');
  DWORD length = GetLongPathNameW(path.c_str(), &longPath[0], needed);
  if (length == 0 || length >= needed) return path;
  longPath.resize(length);
  return longPath;
}

// The written text with long names ("PROGRA~1" is "Program Files"), in the
// comparable form; the text keeps its own form where the system cannot
// lengthen it (a folder not there yet).
std::wstring normalForm(const std::wstring& path) {
  std::wstring normal = OxNormalFolderPath(path);
  if (normal.empty()) return normal;
  return OxNormalFolderPath(longPathOf(normal));
}

void addFolder(std::vector<std::wstring>* folders, const wchar_t* path) {
  if (path && *path) {
    std::wstring normal = normalForm(path);
    if (!normal.empty()) folders->push_back(normal);
  }
}

void addShellFolder(std::vector<std::wstring>* folders, int csidl) {
  const DWORD types[] = {SHGFP_TYPE_CURRENT, SHGFP_TYPE_DEFAULT};
  for (DWORD type : types) {
    wchar_t path[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_DONT_VERIFY, nullptr, type, path)))
      addFolder(folders, path);
  }
}

void addEnvironmentFolder(std::vector<std::wstring>* folders, const wchar_t* name) {
  wchar_t path[MAX_PATH] = {};
  DWORD length = GetEnvironmentVariableW(name, path, MAX_PATH);
  if (length > 0 && length < MAX_PATH) addFolder(folders, path);
}

std::wstring parentOf(const std::wstring& normal) {
  size_t cut = normal.find_last_of(L'\\');
  if (cut == std::wstring::npos || cut + 1 == normal.size()) return std::wstring();
  return normal.substr(0, cut == 2 ? 3 : cut);
}

std::wstring replaceAll(std::wstring text, const std::wstring& from, const std::wstring& to) {
  for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

OxProtectedFolderSet collectProtectedFolders() {
  OxProtectedFolderSet result;
  std::vector<std::wstring>& folders = result.folders;
  wchar_t path[MAX_PATH] = {};
  UINT length = GetSystemWindowsDirectoryW(path, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    std::wstring windows = path;
    addFolder(&result.subtrees, windows.c_str());
    addFolder(&folders, (windows + L"\\System32").c_str());
    addFolder(&folders, (windows + L"\\SysWOW64").c_str());
    addFolder(&folders, (windows + L"\\Temp").c_str());
    addFolder(&result.ownBelow, (windows + L"\\Temp").c_str());
  }
  // Every folder below the Windows directory is the system's (drivers,
  // fonts, tasks, the side-by-side store).
  length = GetWindowsDirectoryW(path, MAX_PATH);
  if (length > 0 && length < MAX_PATH) addFolder(&result.subtrees, path);
  length = GetSystemDirectoryW(path, MAX_PATH);
  if (length > 0 && length < MAX_PATH) addFolder(&folders, path);
  length = GetSystemWow64DirectoryW(path, MAX_PATH);
  if (length > 0 && length < MAX_PATH) addFolder(&folders, path);

  const int csidls[] = {
      CSIDL_WINDOWS,
      CSIDL_SYSTEM,
      CSIDL_SYSTEMX86,
      CSIDL_PROGRAM_FILES,
      CSIDL_PROGRAM_FILESX86,
      CSIDL_PROGRAM_FILES_COMMON,
      CSIDL_PROGRAM_FILES_COMMONX86,
      CSIDL_COMMON_APPDATA,
      CSIDL_PROFILE,
      CSIDL_APPDATA,
      CSIDL_LOCAL_APPDATA,
      CSIDL_DESKTOP,
      CSIDL_DESKTOPDIRECTORY,
      CSIDL_COMMON_DESKTOPDIRECTORY,
      CSIDL_PROGRAMS,
      CSIDL_COMMON_PROGRAMS,
      CSIDL_STARTMENU,
      CSIDL_COMMON_STARTMENU,
      CSIDL_STARTUP,
      CSIDL_COMMON_STARTUP,
      CSIDL_PERSONAL,
      CSIDL_COMMON_DOCUMENTS,
      CSIDL_MYMUSIC,
      CSIDL_MYPICTURES,
      CSIDL_MYVIDEO,
      CSIDL_COMMON_MUSIC,
      CSIDL_COMMON_PICTURES,
      CSIDL_COMMON_VIDEO,
      CSIDL_FAVORITES,
      CSIDL_TEMPLATES,
      CSIDL_COMMON_TEMPLATES,
      CSIDL_FONTS,
  };
  for (int csidl : csidls) addShellFolder(&folders, csidl);
  const wchar_t* variables[] = {
      L"SystemRoot",
      L"windir",
      L"ProgramFiles",
      L"ProgramFiles(x86)",
      L"ProgramW6432",
      L"CommonProgramFiles",
      L"CommonProgramFiles(x86)",
      L"CommonProgramW6432",
      L"ProgramData",
      L"ALLUSERSPROFILE",
      L"PUBLIC",
      L"USERPROFILE",
      L"APPDATA",
      L"LOCALAPPDATA",
      L"TEMP",
      L"TMP",
  };
  for (const wchar_t* name : variables) addEnvironmentFolder(&folders, name);

  // The temporary folder itself and the folder that holds it; the work
  // folders below it stay removable.
  length = GetTempPathW(MAX_PATH, path);
  if (length > 0 && length < MAX_PATH) {
    std::wstring temp = normalForm(path);
    if (!temp.empty()) {
      folders.push_back(temp);
      result.ownBelow.push_back(temp);
      std::wstring parent = parentOf(temp);
      if (!parent.empty()) folders.push_back(parent);
    }
  }
  // The system's own part of the common application data.
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_DONT_VERIFY, nullptr,
                                 SHGFP_TYPE_CURRENT, path))) {
    std::wstring data = path;
    addFolder(&folders, (data + L"\\Microsoft").c_str());
    addFolder(&folders, (data + L"\\Microsoft\\Windows").c_str());
  }

  // The 64-bit Program Files as the built-in folders name it from a 32-bit
  // process, and the public folder (the parent of the common desktop).
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES | CSIDL_FLAG_DONT_VERIFY, nullptr,
                                 SHGFP_TYPE_DEFAULT, path))) {
    addFolder(&folders, replaceAll(path, L"Program Files (x86)", L"Program Files").c_str());
  }
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_DESKTOPDIRECTORY | CSIDL_FLAG_DONT_VERIFY, nullptr,
                                 SHGFP_TYPE_DEFAULT, path))) {
    std::wstring publicFolder = parentOf(normalForm(path));
    if (!publicFolder.empty()) folders.push_back(publicFolder);
  }

  std::wstring usersRoot;
  DWORD size = MAX_PATH;
  // userenv.dll is looked up in the system folder, never imported.
  static const auto getProfilesDirectory =
      OxSystemProc<decltype(&::GetProfilesDirectoryW)>(L"userenv.dll", "GetProfilesDirectoryW");
  if (getProfilesDirectory && getProfilesDirectory(path, &size)) {
    usersRoot = normalForm(path);
  } else if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROFILE | CSIDL_FLAG_DONT_VERIFY, nullptr,
                                        SHGFP_TYPE_CURRENT, path))) {
    usersRoot = parentOf(normalForm(path));
  }
  if (!usersRoot.empty()) {
    folders.push_back(usersRoot);
    result.profileRoots.push_back(usersRoot);
  }
  // The public and default profiles may live elsewhere than the others.
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_DESKTOPDIRECTORY | CSIDL_FLAG_DONT_VERIFY, nullptr,
                                 SHGFP_TYPE_DEFAULT, path))) {
    std::wstring publicParent = parentOf(parentOf(normalForm(path)));
    if (!publicParent.empty() && publicParent != usersRoot) result.profileRoots.push_back(publicParent);
  }
  return result;
}

}  // namespace

std::wstring OxFsFinalPath(const wchar_t* path) {
  typedef DWORD(WINAPI * FinalPathFn)(HANDLE, LPWSTR, DWORD, DWORD);
  FinalPathFn finalPath = reinterpret_cast<FinalPathFn>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
  if (!finalPath) return std::wstring();
  HANDLE handle = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::wstring();
  std::wstring answer;
  DWORD needed = finalPath(handle, nullptr, 0, 0);
  if (needed > 0) {
    std::wstring buffer(needed + 1, L'\0');
    DWORD length = finalPath(handle, &buffer[0], needed + 1, 0);
    if (length > 0 && length <= needed) {
      buffer.resize(length);
      answer = buffer;
    }
  }
  CloseHandle(handle);
  return answer;
}

bool OxIsProtectedFolder(const wchar_t* path) {
  if (!path || !*path) return true;
  // The text as written, the path the system makes of it (the current
  // folder, short names), and where it leads: each must pass.
  std::wstring written = OxNormalFolderPath(path);
  if (written.empty()) return true;
  OxProtectedFolderSet folders = collectProtectedFolders();
  if (OxFolderIsProtected(written, folders)) return true;
  std::wstring full = normalForm(fullPathOf(written));
  if (OxFolderIsProtected(full, folders)) return true;
  std::wstring resolved = OxFsPlatformInUse().finalPath(written.c_str());
  if (!resolved.empty() && OxFolderIsProtected(normalForm(resolved), folders)) return true;
  return false;
}

bool OxPathPassesThroughLink(const wchar_t* path) {
  if (!path) return false;
  std::wstring normal = OxNormalFolderPath(fullPathOf(OxNormalFolderPath(path)));
  if (normal.empty()) return false;
  // The parts after the root: "c:\" or "\\server\share".
  size_t start = 3;
  if (normal.compare(0, 2, L"\\\\") == 0) {
    size_t server = normal.find(L'\\', 2);
    if (server == std::wstring::npos) return false;
    start = normal.find(L'\\', server + 1);
    if (start == std::wstring::npos) return false;
    ++start;
  }
  const OxFsPlatform& platform = OxFsPlatformInUse();
  for (size_t at = normal.find(L'\\', start); at != std::wstring::npos; at = normal.find(L'\\', at + 1)) {
    DWORD attributes = platform.getFileAttributes(normal.substr(0, at).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  }
  return false;
}
