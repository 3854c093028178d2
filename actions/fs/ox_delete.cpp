// Deleting files and directory trees that may be in use: what cannot go now
// is moved aside or left for the next restart, never reported as a failure.
#include <windows.h>
#include <shlwapi.h>

#include "actions/fs/ox_fs_internal.h"
#include "support/ox_common.h"
#include "support/ox_failure_context.h"

namespace {

void setFlag(bool* flag, bool value) {
  if (flag) *flag = value;
}

// Where the "_@" file goes: the Windows TEMP folder for a file on the Windows
// drive, else the root of the file's own drive (a move never crosses volumes).
bool temporaryFolderFor(const wchar_t* path, wchar_t* folder, size_t capacity) {
  wchar_t drive = path[0];
  if (path[1] != L':') {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    drive = self[0];
  }
  wchar_t windows[MAX_PATH] = {};
  UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
  if (length > 0 && length < MAX_PATH && path[0] == windows[0])
    return OxPathFormat(folder, capacity, L"%ls\\TEMP\\", windows);
  return OxPathFormat(folder, capacity, L"%lc:\\", drive);
}

bool isLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// A junction or directory symbolic link goes as itself; what it points to is
// another folder that nobody asked to remove. *flagged is set when it is
// left for the restart.
uint32_t removeLink(const wchar_t* path, bool* flagged) {
  SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  if (OxFsPlatformInUse().removeDirectory(path)) {
    // Wine answers success for a symbolic link and removes the (empty)
    // folder it points to instead, leaving the link: say it is still there.
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) return ERROR_DIR_NOT_EMPTY;
    return OX_OK;
  }
  if (!MoveFileExW(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return OxCallFailed(L"MoveFileExW", path);
  *flagged = true;
  return OX_OK;
}

uint32_t deleteTree(const wchar_t* path, bool* rebootRequired);

// Removes what a folder holds. What cannot go now goes at the restart
// (*flagged is set then); the answer is the first failure of the listing or
// of an entry that could not even be left for the restart.
uint32_t deleteEntries(const wchar_t* folder, bool* flagged) {
  uint32_t answer = OX_OK;
  const uint32_t listed = OxWalkFolder(folder, [&](const WIN32_FIND_DATAW& data, const wchar_t* child) {
    if (!child) {
      // A cut name would be some other file: leave this one.
      answer = ERROR_FILENAME_EXCED_RANGE;
      return true;
    }
    bool childFlag = false;
    bool linkFlag = false;
    uint32_t childAnswer = OX_OK;
    const bool plainFile =
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
    // Most files of a tree go at the first try; clearing attributes that
    // do not stand in the way would only double the calls for each file.
    if (plainFile && DeleteFileW(child)) return true;
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      childAnswer = OxDeleteFileOrDefer(child, &childFlag);
    else if (isLink(data.dwFileAttributes))
      childAnswer = removeLink(child, &linkFlag);
    else
      childAnswer = deleteTree(child, &childFlag);
    if (childFlag || linkFlag) *flagged = true;
    if (childAnswer != OX_OK && answer == OX_OK) answer = childAnswer;
    return true;
  });
  return listed != OX_OK ? listed : answer;
}

uint32_t deleteTree(const wchar_t* path, bool* rebootRequired) {
  setFlag(rebootRequired, false);
  DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return OX_OK;
  bool isFile = (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  if (!isFile && isLink(attributes)) {
    bool flagged = false;
    uint32_t answer = removeLink(path, &flagged);
    if (flagged) setFlag(rebootRequired, true);
    return answer;
  }

  uint32_t answer = OX_OK;
  bool flagged = false;
  if (!isFile) {
    answer = deleteEntries(path, &flagged);
    if (flagged) setFlag(rebootRequired, true);
  }
  SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  if (OxFsPlatformInUse().removeDirectory(path)) return answer;
  uint32_t notRemoved = OxCallFailed(L"RemoveDirectoryW", path);
  // Something is still in the folder that neither went nor waits for the
  // restart (an entry the listing did not reach, one that failed): the
  // restart would not finish it either, so the delete failed.
  if (!isFile && !flagged) return answer != OX_OK ? answer : notRemoved;
  if (!MoveFileExW(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return OxCallFailed(L"MoveFileExW", path);
  // What is handed to the restart stays until then: say so.
  setFlag(rebootRequired, true);
  return answer;
}

}  // namespace

uint32_t OxDeleteFileOrDefer(const wchar_t* path, bool* rebootRequired) {
  setFlag(rebootRequired, false);
  if (!path || wcslen(path) < 4) return OX_E_INVALID_ARG;
  if (!PathFileExistsW(path)) return OX_OK;
  if (OxIsDirectory(path)) return OX_E_INVALID_ARG;

  SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  if (DeleteFileW(path)) return OX_OK;

  wchar_t folder[MAX_PATH];
  if (!temporaryFolderFor(path, folder, MAX_PATH)) return ERROR_FILENAME_EXCED_RANGE;
  wchar_t temporary[MAX_PATH] = {};
  if (OxFsPlatformInUse().getTempFileName(folder, L"_@", 0, temporary) == 0)
    return OxCallFailed(L"GetTempFileNameW", folder);

  if (!MoveFileExW(path, temporary, MOVEFILE_REPLACE_EXISTING)) {
    // Not even a rename: the file goes to the temporary name at the
    // restart, and from there away.
    if (!DeleteFileW(temporary)) return OxCallFailed(L"DeleteFileW", temporary);
    if (!MoveFileExW(path, temporary, MOVEFILE_DELAY_UNTIL_REBOOT)) return OxCallFailed(L"MoveFileExW", path);
  }
  if (!MoveFileExW(temporary, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
    return OxCallFailed(L"MoveFileExW", temporary);
  setFlag(rebootRequired, true);
  return OX_OK;
}

uint32_t OxDeleteDirectoryTree(const wchar_t* path, bool* rebootRequired) {
  setFlag(rebootRequired, false);
  // An empty text (an empty variable) names no folder of the product.
  if (!path || !*path) return OX_E_INVALID_ARG;
  if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return OX_OK;
  if (OxIsProtectedFolder(path)) return OX_E_INVALID_ARG;
  // A link on the way may lead anywhere (a user can make a junction in
  // their own profile to the system's folders): refused, not followed.
  if (OxPathPassesThroughLink(path)) return OX_E_INVALID_ARG;
  // The work directory arrives as "...\OxKeyPackage_1234ABCD\".
  wchar_t folder[MAX_PATH];
  if (!OxStrCopyW(folder, MAX_PATH, path)) return ERROR_FILENAME_EXCED_RANGE;
  size_t length = wcslen(folder);
  while (length > 3 && (folder[length - 1] == L'\\' || folder[length - 1] == L'/')) folder[--length] = L'\0';
  return deleteTree(folder, rebootRequired);
}
