#include "app/ox_banner_picture.h"

#include <windows.h>
#include <shlwapi.h>

#include "core/result_codes.h"
#include "engine/ox_setup_exec.h"
#include "script/ox_text.h"
#include "support/ox_common.h"

const wchar_t kOxDefaultBannerPath[] = L"PackageFiles\\ProgramFiles(x86)\\TLMV_QB\\Res\\Logo_Long.png";

namespace {

// The package's files are all below the work directory; a name that leads
// out of it ("..\..\x.png", "C:\elsewhere") would show a file the package
// never carried.
bool IsInside(const wchar_t* full, const wchar_t* directory) {
  const int length = lstrlenW(directory);
  return length > 0 && lstrlenW(full) > length &&
         CompareStringOrdinal(full, length, directory, length, TRUE) == CSTR_EQUAL;
}

bool IsFile(const wchar_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool OxBannerPicturePath(const COxSetupExec& exec, wchar_t* path, wchar_t* why, size_t whyCapacity) {
  wchar_t root[MAX_PATH];
  OxStrCopyW(root, MAX_PATH, exec.WorkDirectory());
  const int rootLength = lstrlenW(root);
  if (rootLength > 0 && root[rootLength - 1] != L'\\') OxStrCatW(root, MAX_PATH, L"\\");

  COxText named;
  if (exec.GetScriptText("Banner", &named) == OX_OK && named.Wide() && named.Wide()[0]) {
    // A relative name is taken from the package's root, as $(srcroot) is.
    wchar_t candidate[MAX_PATH] = L"";
    if (PathIsRelativeW(named.Wide())) OxStrCopyW(candidate, MAX_PATH, root);
    const bool fits = OxStrCatW(candidate, MAX_PATH, named.Wide()) != 0;
    const DWORD length = fits ? GetFullPathNameW(candidate, MAX_PATH, path, nullptr) : 0;
    if (length == 0 || length >= MAX_PATH || !IsInside(path, root)) {
      OxFormatW(why, whyCapacity, L"banner: the picture the script names is not inside the package: %ls",
                named.Wide());
      return false;
    }
    if (!IsFile(path)) {
      OxFormatW(why, whyCapacity, L"banner: the picture the script names is not in the package: %ls", path);
      return false;
    }
    return true;
  }
  OxStrCopyW(path, MAX_PATH, root);
  if (!OxStrCatW(path, MAX_PATH, kOxDefaultBannerPath) || !IsFile(path)) {
    OxStrCopyW(why, whyCapacity, L"banner: the package has no banner picture");
    return false;
  }
  return true;
}
