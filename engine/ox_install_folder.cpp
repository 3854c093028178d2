#include "engine/ox_install_folder.h"

#include <windows.h>

#include <cwchar>

#include "actions/fs/ox_fs.h"

namespace {

// The folder must leave room for the longest name the engine itself puts
// into it ("\uninstall.exe"); the script's own names are its author's to fit.
const size_t kRoomBelow = 14;

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// "C:\..." or "\\server\share..." with a server and a share name.
bool IsAbsoluteLocalOrUnc(const std::wstring& path) {
  if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && path[2] == L'\\') return true;
  if (path.size() < 5 || path.compare(0, 2, L"\\\\") != 0) return false;
  // "\\?\" and "\\.\" name devices and raw paths, not a folder to install to.
  if (path[2] == L'?' || path[2] == L'.') return false;
  const size_t serverEnd = path.find(L'\\', 2);
  return serverEnd != std::wstring::npos && serverEnd > 2 && serverEnd + 1 < path.size() &&
         path[serverEnd + 1] != L'\\';
}

bool HasBadCharacters(const std::wstring& path) {
  for (size_t i = 0; i < path.size(); ++i) {
    const wchar_t c = path[i];
    if (c < 32 || wcschr(L"<>\"|?*", c)) return true;
    if (c == L':' && i != 1) return true;
  }
  return false;
}

std::wstring FullPathOf(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::wstring();
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
  if (length == 0 || length >= needed) return std::wstring();
  full.resize(length);
  return full;
}

}  // namespace

OxInstallFolderProblem OxCheckInstallFolder(const std::wstring& folder, std::wstring* normal) {
  std::wstring path = folder;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  if (!IsAbsoluteLocalOrUnc(path)) return OxInstallFolderProblem::kNotAbsolute;
  if (HasBadCharacters(path)) return OxInstallFolderProblem::kBadCharacters;
  if (path.find(L"$(") != std::wstring::npos) return OxInstallFolderProblem::kNamesVariable;

  std::wstring full = FullPathOf(path);
  if (full.empty()) return OxInstallFolderProblem::kNotAbsolute;
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  if (full.size() + kRoomBelow >= MAX_PATH) return OxInstallFolderProblem::kTooLong;
  if (OxIsProtectedFolder(full.c_str())) return OxInstallFolderProblem::kProtected;
  if (normal) *normal = full;
  return OxInstallFolderProblem::kNone;
}

const wchar_t* OxInstallFolderProblemText(OxInstallFolderProblem problem) {
  switch (problem) {
    case OxInstallFolderProblem::kNone:
      return L"can be used";
    case OxInstallFolderProblem::kNotAbsolute:
      return L"is not an absolute local path (C:\\...) or network path (\\\\server\\share\\...)";
    case OxInstallFolderProblem::kBadCharacters:
      return L"holds characters a folder name cannot have";
    case OxInstallFolderProblem::kNamesVariable:
      return L"holds \"$(\", which the setup script would read as a variable";
    case OxInstallFolderProblem::kTooLong:
      return L"is too long to hold the product's files";
    case OxInstallFolderProblem::kProtected:
      return L"is a drive or share root or a folder of the system, which an uninstall would have to remove";
  }
  return L"cannot be used";
}
