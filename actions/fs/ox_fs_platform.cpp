// The platform calls the file-system helpers go through, so a
// test can make them fail or report what Wine cannot produce.
#include "actions/fs/ox_fs_internal.h"
#include "support/ox_directory_tree_calls.h"

#include <wchar.h>

#include "support/ox_failure_context.h"

namespace {

// Namespace-scope objects rather than function-local statics: a guarded
// static would pull the threads runtime into the installer stub.
const OxFsPlatform g_default = {GetTempFileNameW,   FindFirstFileW, FindNextFileW,   RemoveDirectoryW,
                                GetFileAttributesW, OxFsFinalPath,  CreateDirectoryW};
OxFsPlatform g_current = g_default;

}  // namespace

const OxFsPlatform& OxFsDefaultPlatform() { return g_default; }

void OxFsSetPlatform(const OxFsPlatform& platform) {
  g_current = platform;
  // The directory-tree helper sits below this folder, with the two calls
  // of this seam it makes as a seam of its own.
  OxSetDirectoryTreeCalls({platform.getFileAttributes, platform.createDirectory});
}

const OxFsPlatform& OxFsPlatformInUse() { return g_current; }

uint32_t OxWalkFolder(const wchar_t* folder, const OxFolderVisitor& visit) {
  const size_t length = wcslen(folder);
  const wchar_t* separator = length > 0 && folder[length - 1] == L'\\' ? L"" : L"\\";
  wchar_t pattern[MAX_PATH];
  if (!OxPathFormat(pattern, MAX_PATH, L"%ls%ls*", folder, separator)) return ERROR_FILENAME_EXCED_RANGE;
  const OxFsPlatform& platform = OxFsPlatformInUse();
  WIN32_FIND_DATAW data;
  HANDLE find = platform.findFirstFile(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) return OxCallFailed(L"FindFirstFileW", pattern);
  bool goOn = true;
  do {
    if (wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0) continue;
    wchar_t path[MAX_PATH];
    const bool fits = OxPathFormat(path, MAX_PATH, L"%ls%ls%ls", folder, separator, data.cFileName);
    goOn = visit(data, fits ? path : nullptr);
  } while (goOn && platform.findNextFile(find, &data));
  FindClose(find);
  return OX_OK;
}
