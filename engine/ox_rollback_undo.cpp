// The undo of one journal entry, by its kind.
#include <windows.h>

#include <string>

#include "actions/cert/ox_cert_store.h"
#include "actions/fs/ox_fs.h"
#include "actions/ox_com.h"
#include "actions/ox_trusted_site.h"
#include "actions/process/ox_process.h"
#include "actions/undo/ox_pending_renames.h"
#include "actions/undo/ox_undo_registry.h"
#include "core/result_codes.h"
#include "engine/ox_rollback_journal.h"
#include "support/ox_failure_context.h"

namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsExe(const std::wstring& path) {
  return path.size() > 4 && lstrcmpiW(path.c_str() + path.size() - 4, L".exe") == 0;
}

// A program this run installed and started (StartProcess) may still run
// from the file: it is ended first, as the File step ends one it replaces.
// Asking the delete first is not enough: some file systems let a running
// program's file go and the program would run on from nowhere.
uint32_t DeleteInstalledFile(const std::wstring& path) {
  if (!Exists(path)) return OX_OK;
  if (IsExe(path)) OxKillProcessesByImage(path.c_str());
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (DeleteFileW(path.c_str())) return OX_OK;
  // A file just written may be open for a moment by whoever watches it
  // (the scheduler reads a saved job file): a short wait, then again.
  for (int attempt = 0; attempt < 20 && GetLastError() == ERROR_SHARING_VIOLATION; ++attempt) {
    Sleep(50);
    if (DeleteFileW(path.c_str()) || !Exists(path)) return OX_OK;
  }
  if (IsExe(path)) {
    OxKillProcessesByImage(path.c_str());
    for (int attempt = 0; attempt < 20; ++attempt) {
      if (DeleteFileW(path.c_str()) || !Exists(path)) return OX_OK;
      Sleep(50);
    }
  }
  return OxCallFailed(L"DeleteFileW", path.c_str());
}

uint32_t MoveBack(const OxUndoEntry& entry, std::wstring* what) {
  *what = L"put back " + entry.path;
  if (!Exists(entry.other)) {
    *what += L" (no backup was made)";
    return OX_OK;
  }
  const DWORD attributes = GetFileAttributesW(entry.other.c_str());
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    const uint32_t removed = DeleteInstalledFile(entry.path);
    if (removed != OX_OK) return removed;
  }
  if (!MoveFileExW(entry.other.c_str(), entry.path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return OxCallFailed(L"MoveFileExW", entry.other.c_str());
  }
  return OX_OK;
}

uint32_t WriteContent(const OxUndoEntry& entry) {
  if (!entry.existed) return DeleteInstalledFile(entry.path);
  HANDLE file = CreateFileW(entry.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return OxCallFailed(L"CreateFileW", entry.path.c_str());
  DWORD written = 0;
  const BOOL ok = entry.bytes.empty() || WriteFile(file, entry.bytes.data(),
                                                   static_cast<DWORD>(entry.bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == entry.bytes.size() ? OX_OK : OxCallFailed(L"WriteFile", entry.path.c_str());
}

uint32_t MapBack(const OxUndoEntry& entry) {
  OxScopedComApartment com;
  const uint32_t result = OxSetTrustedSiteMapping(entry.path.c_str(), entry.existed ? 0 : 1);
  // Already as it was: a mapping that is there, or one that is gone.
  if (result == static_cast<uint32_t>(HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)) ||
      result == static_cast<uint32_t>(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)))
    return OX_OK;
  return result;
}

std::wstring RegistryName(const OxUndoEntry& entry) {
  std::wstring text = entry.view64 ? L"(64-bit view) " : L"";
  text += entry.subKey;
  return text;
}

}  // namespace

uint32_t OxApplyUndo(const OxUndoEntry& entry, std::wstring* what) {
  switch (entry.kind) {
    case OxUndoKind::kCreatedFolder: {
      *what = L"remove the folder " + entry.path;
      if (!Exists(entry.path)) return OX_OK;
      if (RemoveDirectoryW(entry.path.c_str())) return OX_OK;
      if (GetLastError() == ERROR_DIR_NOT_EMPTY) {
        // What is in it now is not this run's: the folder stays.
        *what += L" (kept, it is not empty)";
        return OX_OK;
      }
      return OxCallFailed(L"RemoveDirectoryW", entry.path.c_str());
    }
    case OxUndoKind::kCreatedFile:
      *what = L"delete " + entry.path;
      return DeleteInstalledFile(entry.path);
    case OxUndoKind::kReplacedFile:
    case OxUndoKind::kMovedAside:
      return MoveBack(entry, what);
    case OxUndoKind::kBackupFolder:
      *what = L"remove the backup folder " + entry.path;
      return OxDeleteDirectoryTree(entry.path.c_str());
    case OxUndoKind::kRegValue:
      *what = (entry.existed ? L"restore the value \"" : L"remove the value \"") + entry.valueName +
              L"\" of " + RegistryName(entry);
      return OxUndoApplyRegistry(entry);
    case OxUndoKind::kRegKeyCreated:
      *what = L"remove the key " + RegistryName(entry) + L" when empty";
      return OxUndoApplyRegistry(entry);
    case OxUndoKind::kRegKeyRestore:
      *what = L"make the key " + RegistryName(entry) + L" again";
      return OxUndoApplyRegistry(entry);
    case OxUndoKind::kCertAdded:
      *what = L"remove the added certificate from the store " + entry.path;
      return OxCertRemoveByThumbprint(entry.path.c_str(), entry.bytes);
    case OxUndoKind::kFileContent:
      *what = (entry.existed ? L"write back " : L"delete ") + entry.path;
      return WriteContent(entry);
    case OxUndoKind::kZoneMapping:
      *what = (entry.existed ? L"map again " : L"unmap ") + entry.path;
      return MapBack(entry);
    case OxUndoKind::kPendingRename:
      *what = L"take the restart operation " + entry.path + L" -> " + entry.other + L" out again";
      return OxRemovePendingRename(entry.path, entry.other);
    case OxUndoKind::kNote:
      *what = L"nothing to undo (" + entry.path + L")";
      return OX_OK;
    case OxUndoKind::kStep:
      break;
  }
  *what = L"nothing";
  return OX_OK;
}
