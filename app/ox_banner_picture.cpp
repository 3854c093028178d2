#include "app/ox_banner_picture.h"

#include <windows.h>
#include <shlwapi.h>

#include "engine/ox_setup_exec.h"
#include "engine/result_codes.h"
#include "script/ox_text.h"

const wchar_t kOxDefaultBannerPath[] = L"PackageFiles\\ProgramFiles(x86)\\TLMV_QB\\Res\\Logo_Long.png";

namespace {

std::wstring FullPathOf(const std::wstring& path) {
  wchar_t full[MAX_PATH];
  const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  return full;
}

// The package's files are all below the work directory; a name that leads
// out of it ("..\..\x.png", "C:\elsewhere") would show a file the package
// never carried.
bool IsInside(const std::wstring& full, const std::wstring& directory) {
  return !directory.empty() && full.size() > directory.size() &&
         CompareStringOrdinal(full.c_str(), static_cast<int>(directory.size()), directory.c_str(),
                              static_cast<int>(directory.size()), TRUE) == CSTR_EQUAL;
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool OxBannerPicturePath(const COxSetupExec& exec, std::wstring* path, std::wstring* why) {
  std::wstring workDirectory = exec.WorkDirectory();
  if (!workDirectory.empty() && workDirectory.back() != L'\\') workDirectory += L'\\';
  COxText named;
  if (exec.GetScriptText("Banner", &named) == OX_OK && named.Wide() && named.Wide()[0]) {
    std::wstring candidate = named.Wide();
    // A relative name is taken from the package's root, as $(srcroot) is.
    if (PathIsRelativeW(candidate.c_str())) candidate = workDirectory + candidate;
    const std::wstring full = FullPathOf(candidate);
    if (!IsInside(full, workDirectory)) {
      *why = L"banner: the picture the script names is not inside the package: " + std::wstring(named.Wide());
      return false;
    }
    if (!IsFile(full)) {
      *why = L"banner: the picture the script names is not in the package: " + full;
      return false;
    }
    *path = full;
    return true;
  }
  const std::wstring usual = workDirectory + kOxDefaultBannerPath;
  if (!IsFile(usual)) {
    *why = L"banner: the package has no banner picture";
    return false;
  }
  *path = usual;
  return true;
}
