// Replacing files that may be in use, and copying directory trees.
#include <windows.h>
#include <shlwapi.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "actions/fs/ox_fs_internal.h"
#include "actions/guards/ox_protected_paths.h"
#include "actions/process/ox_process.h"
#include "support/ox_common.h"
#include "support/ox_create_directory_tree.h"
#include "support/ox_failure_context.h"
#include "support/ox_undo_recorder.h"

namespace {

// Enough for any real folder; a cut path makes every number give the same
// name, so the search must end somewhere.
constexpr int kMaxDiscardNumber = 9999;

bool isExe(const wchar_t* path) {
  wchar_t extension[_MAX_EXT] = {};
  if (_wsplitpath_s(path, nullptr, 0, nullptr, 0, nullptr, 0, extension, _MAX_EXT) != 0) return false;
  return OxStrICmpW(extension, L".exe") == 0;
}

// The first "<dest>_Discard_<n>" that does not exist.
uint32_t findDiscardName(const wchar_t* destination, wchar_t* name, size_t capacity) {
  for (int number = 1; number <= kMaxDiscardNumber; ++number) {
    if (!OxPathFormat(name, capacity, L"%ls_Discard_%d", destination, number))
      return ERROR_FILENAME_EXCED_RANGE;
    if (!PathFileExistsW(name)) return OX_OK;
  }
  return ERROR_FILE_EXISTS;
}

uint32_t copyTree(const wchar_t* source, const wchar_t* destination, bool* rebootRequired) {
  wchar_t from[MAX_PATH];
  wchar_t to[MAX_PATH];
  if (!OxNormalizeFolderPath(source, from, MAX_PATH) || !OxNormalizeFolderPath(destination, to, MAX_PATH))
    return ERROR_FILENAME_EXCED_RANGE;

  // The first failure ends the copy.
  uint32_t answer = OX_OK;
  const uint32_t listed = OxWalkFolder(from, [&](const WIN32_FIND_DATAW& data, const wchar_t* sourceEntry) {
    wchar_t destinationEntry[MAX_PATH];
    if (!sourceEntry || !OxPathFormat(destinationEntry, MAX_PATH, L"%ls%ls", to, data.cFileName)) {
      answer = ERROR_FILENAME_EXCED_RANGE;
      return false;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // The trailing backslash says "this is a folder" also when its
      // name has a dot ("Tool 2.0", "lib.d").
      wchar_t folder[MAX_PATH];
      if (!OxPathFormat(folder, MAX_PATH, L"%ls\\", destinationEntry)) {
        answer = ERROR_FILENAME_EXCED_RANGE;
        return false;
      }
      answer = OxCreateDirectoryTree(folder);
      if (answer == OX_OK) answer = copyTree(sourceEntry, destinationEntry, rebootRequired);
    } else {
      bool flag = false;
      answer = OxCopyFileReplace(destinationEntry, sourceEntry, 0, &flag);
      if (flag && rebootRequired) *rebootRequired = true;
    }
    return answer == OX_OK;
  });
  return listed != OX_OK ? listed : answer;
}

}  // namespace

// Slashes become backslashes and doubled backslashes one, except the two
// that open a network path; the result ends with a backslash.
bool OxNormalizeFolderPath(const wchar_t* path, wchar_t* normal, size_t capacity) {
  std::wstring text;
  for (const wchar_t* p = path; *p; ++p) {
    wchar_t c = (*p == L'/') ? L'\\' : *p;
    bool leadingPair = text.size() == 1 && text[0] == L'\\';
    if (c == L'\\' && !text.empty() && text.back() == L'\\' && !leadingPair) continue;
    text += c;
  }
  if (text.empty() || text.back() != L'\\') text += L'\\';
  return OxStrCopyW(normal, capacity, text.c_str()) != 0;
}

namespace {

// A file on disk: CopyFileW itself.
class DiskCopySource : public IOxCopySource {
 public:
  explicit DiskCopySource(const wchar_t* path) : path_(path) {}
  DWORD Attributes() const override { return GetFileAttributesW(path_); }
  uint32_t ReadVersion(OxFileVersion* version) const override { return OxGetFileVersion(path_, version); }
  BOOL CopyTo(const wchar_t* path, BOOL failIfExists) const override {
    if (CopyFileW(path_, path, failIfExists)) return TRUE;
    const DWORD error = GetLastError();
    OxNoteFailedCall(L"CopyFileW", path, OxErrorOrFail(error));
    SetLastError(error);
    return FALSE;
  }

 private:
  const wchar_t* path_;
};

}  // namespace

uint32_t OxCopyFileReplace(const wchar_t* destination, const wchar_t* source, bool compareVersions,
                           bool* rebootRequired) {
  if (!source || !*source) return OX_E_INVALID_ARG;
  return OxCopyFileReplaceFrom(destination, DiskCopySource(source), compareVersions, rebootRequired);
}

uint32_t OxCopyFileReplaceFrom(const wchar_t* destination, const IOxCopySource& source, bool compareVersions,
                               bool* rebootRequired) {
  if (!destination || !*destination) return OX_E_INVALID_ARG;
  // One look at each side answers both "is it there" and "is it a folder":
  // a tree copy asks this for every file, and each look costs a file open
  // under Wine.
  const DWORD sourceAttributes = source.Attributes();
  if (sourceAttributes == INVALID_FILE_ATTRIBUTES) return ERROR_FILE_NOT_FOUND;
  const DWORD destinationAttributes = GetFileAttributesW(destination);
  const bool destinationExists = destinationAttributes != INVALID_FILE_ATTRIBUTES;
  if ((sourceAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (destinationExists && (destinationAttributes & FILE_ATTRIBUTE_DIRECTORY)))
    return OX_E_INVALID_ARG;

  if (!destinationExists) {
    OxUndoNoteCreatedFile(destination);
    if (!source.CopyTo(destination, FALSE)) return OxLastErrorOrFail();
    return OX_OK;
  }
  if (compareVersions == 1) {
    OxFileVersion sourceVersion = {};
    OxFileVersion destinationVersion = {};
    if (source.ReadVersion(&sourceVersion) == OX_OK &&
        OxGetFileVersion(destination, &destinationVersion) == OX_OK &&
        OxCompareVersions(sourceVersion, destinationVersion) < 0)
      return OX_OK;
  }
  if (OxActiveUndoRecorder()) {
    // With a rollback possible the old file is kept: moved to a backup
    // (a rename, with its attributes), and the new one takes a free path.
    if (isExe(destination)) OxKillProcessesByImage(destination);
    if (OxUndoBackupBeforeReplace(destination)) {
      if (!source.CopyTo(destination, FALSE)) return OxLastErrorOrFail();
      return OX_OK;
    }
  }
  SetFileAttributesW(destination, FILE_ATTRIBUTE_NORMAL);
  if (isExe(destination)) OxKillProcessesByImage(destination);
  OxDeleteFileOrDefer(destination, rebootRequired);

  // Deleted or moved aside: the new file goes straight into place.
  if (!PathFileExistsW(destination)) {
    if (!source.CopyTo(destination, FALSE)) return OxLastErrorOrFail();
    return OX_OK;
  }

  wchar_t discard[MAX_PATH];
  uint32_t found = findDiscardName(destination, discard, MAX_PATH);
  if (found != OX_OK) return found;
  if (_wrename(destination, discard) == 0) {
    if (OxActiveUndoRecorder()) {
      // The old file under the discard name is what the undo puts back.
      OxUndoEntry entry;
      entry.kind = OxUndoKind::kReplacedFile;
      entry.path = destination;
      entry.other = discard;
      OxActiveUndoRecorder()->Record(entry);
    }
    // The old file is out of the way. It goes at the next restart only
    // once the new one is in place; a copy that fails puts it back, so
    // that a failed step never leaves the product without its file.
    if (!source.CopyTo(destination, FALSE)) {
      uint32_t failed = OxLastErrorOrFail();
      DeleteFileW(destination);
      MoveFileExW(discard, destination, 0);
      return failed;
    }
    MoveFileExW(discard, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return OX_OK;
  }
  // Not even a rename: the new file waits under the discard name and takes
  // the destination's place at the next restart.
  OxUndoNoteCreatedFile(discard);
  if (!source.CopyTo(discard, TRUE)) return OxLastErrorOrFail();
  if (!MoveFileExW(destination, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
    return OxCallFailed(L"MoveFileExW", destination);
  if (!MoveFileExW(discard, destination, MOVEFILE_DELAY_UNTIL_REBOOT))
    return OxCallFailed(L"MoveFileExW", discard);
  if (rebootRequired) *rebootRequired = true;
  return OX_OK;
}

uint32_t OxCheckTreeCopy(const wchar_t* source, const wchar_t* destination) {
  if (!source || !*source || !destination || !*destination) return OX_E_INVALID_ARG;
  // A source that came out as a drive ("$(Empty)\*"), a share or a folder of
  // the system would copy what is not the product's.
  if (OxIsProtectedFolder(source)) return OX_E_INVALID_ARG;
  // A source that holds its destination would copy the copy into itself
  // until the path is too long.
  std::wstring from = OxNormalFolderPath(source);
  std::wstring to = OxNormalFolderPath(destination);
  if (to == from || OxFolderHolds(from, to)) return OX_E_INVALID_ARG;
  std::wstring finalFrom = OxFsPlatformInUse().finalPath(source);
  std::wstring finalTo = OxFsPlatformInUse().finalPath(destination);
  if (!finalFrom.empty() && !finalTo.empty()) {
    from = OxNormalFolderPath(finalFrom);
    to = OxNormalFolderPath(finalTo);
    if (!from.empty() && (to == from || OxFolderHolds(from, to))) return OX_E_INVALID_ARG;
  }
  return OX_OK;
}

uint32_t OxCopyDirectoryTree(const wchar_t* source, const wchar_t* destination, bool* rebootRequired) {
  if (rebootRequired) *rebootRequired = false;
  if (!source || !*source || !destination || !*destination) return OX_E_INVALID_ARG;
  if (!PathFileExistsW(source)) return ERROR_FILE_NOT_FOUND;
  if (!OxIsDirectory(source)) return OX_E_INVALID_ARG;
  uint32_t refused = OxCheckTreeCopy(source, destination);
  if (refused != OX_OK) return refused;
  // The caller makes the destination (the File action does); a missing
  // one is not made here piece by piece by the first subfolder.
  if (!OxIsDirectory(destination)) return ERROR_PATH_NOT_FOUND;
  return copyTree(source, destination, rebootRequired);
}
