#include "engine/ox_work_directory.h"

#include <aclapi.h>

#include "engine/ox_private_security.h"
#include "engine/ox_rollback_journal.h"
#include "support/ox_scoped.h"

namespace {

std::wstring WithoutBackslash(std::wstring path) {
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

// The "\\?\" form of a full path, which the file calls take past MAX_PATH.
std::wstring Extended(const std::wstring& path) {
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path;
  if (path.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + path.substr(2);
  return L"\\\\?\\" + path;
}

bool IsLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

bool RemoveExtended(const std::wstring& path, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    if (!IsLink(attributes)) {
      WIN32_FIND_DATAW data;
      HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
      if (find != INVALID_HANDLE_VALUE) {
        do {
          if (wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0) continue;
          RemoveExtended(path + L"\\" + data.cFileName, data.dwFileAttributes);
        } while (FindNextFileW(find, &data));
        FindClose(find);
      }
    }
    return RemoveDirectoryW(path.c_str()) != FALSE;
  }
  return DeleteFileW(path.c_str()) != FALSE;
}

// The owner this process gives what it creates (an elevated administrator's
// token names the Administrators group), written into buffer.
PSID DefaultOwner(BYTE* buffer, DWORD capacity) {
  HANDLE rawToken = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return nullptr;
  ScopedHandle token(rawToken);
  DWORD size = 0;
  if (!GetTokenInformation(token.Get(), TokenOwner, buffer, capacity, &size)) return nullptr;
  return reinterpret_cast<TOKEN_OWNER*>(buffer)->Owner;
}

// The directory's owner is the administrators, the system, or the owner this
// process gives its own objects: never a standard user's token, which cannot
// set any of them (with UAC an elevated run's objects belong to the
// Administrators group, not to the user it shares its name with).
}  // namespace

bool OxOwnedLikeOurs(const std::wstring& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                            nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  BYTE buffer[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_OWNER)];
  PSID ours = DefaultOwner(buffer, sizeof(buffer));
  const bool trusted = owner && (IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                                 IsWellKnownSid(owner, WinLocalSystemSid) || (ours && EqualSid(owner, ours)));
  LocalFree(descriptor);
  return trusted;
}

HANDLE OxClaimWorkDirectory(const std::wstring& directory) {
  COxPrivateSecurity security;
  return CreateFileW((directory + OX_WORK_OWNER_FILE).c_str(), GENERIC_WRITE, 0, security.Attributes(),
                     CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
}

int OxRemoveStaleWorkDirectories(const std::wstring& parent, const wchar_t* prefix,
                                 OxOwnerQuestion ownedLikeOurs) {
  const bool elevated = OxProcessIsElevated();
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((parent + prefix + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int removed = 0;
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || IsLink(data.dwFileAttributes)) continue;
    const std::wstring directory = parent + data.cFileName;
    if (elevated && !ownedLikeOurs(directory)) continue;
    // A run that ended in the middle of an install that is undone on a
    // failure left its journal and the backups of what it replaced: they
    // stay for the next run of that product, which finishes the rollback
    // and then removes the directory.
    if (GetFileAttributesW((directory + L"\\" + COxRollbackJournal::FileName()).c_str()) !=
        INVALID_FILE_ATTRIBUTES)
      continue;
    // Deletable only once the run that held it open has ended.
    if (!DeleteFileW((directory + L"\\" + OX_WORK_OWNER_FILE).c_str())) continue;
    if (OxRemoveTreeAnyLength(directory)) ++removed;
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return removed;
}

bool OxRemoveTreeAnyLength(const std::wstring& path) {
  const std::wstring extended = Extended(WithoutBackslash(path));
  const DWORD attributes = GetFileAttributesW(extended.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  RemoveExtended(extended, attributes);
  return GetFileAttributesW(extended.c_str()) == INVALID_FILE_ATTRIBUTES;
}
