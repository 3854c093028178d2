// What a step tells the rollback journal before it changes something, so
// that a failed or cancelled install can be undone. The engine makes a
// journal active on the thread that runs an install list declared with
// Rollback="true"; without one every call here does nothing and the helpers
// behave as they always did.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

enum class OxUndoKind : uint32_t {
  kStep = 1,       // a step of the list begins: index, action name in `path`
  kCreatedFolder,  // path did not exist: removed when empty
  kCreatedFile,    // path did not exist: deleted
  kReplacedFile,   // path was moved to `other` before being replaced: moved back
  kMovedAside,     // path was moved to `other` instead of being deleted: moved back
  kBackupFolder,   // a folder of backups: removed at the end of the run either way
  kRegValue,       // the value's state before (existed, type, bytes): restored
  kRegKeyCreated,  // the key did not exist: removed when empty
  kRegKeyRestore,  // the key existed (a deleted tree): made again
  kCertAdded,      // certificate (SHA-1 in bytes) added to store `path`: removed
  kFileContent,    // a small file's content before (existed, bytes): written back
  kZoneMapping,    // pattern `path`, trusted before (existed): mapped back
  kPendingRename,  // a restart operation (path -> other) was added: removed
  kNote,           // nothing to undo; `path` says why
};

struct OxUndoEntry {
  OxUndoKind kind = OxUndoKind::kNote;
  std::wstring path;
  std::wstring other;
  uint32_t root = 0;  // the predefined key's value (HKEY_LOCAL_MACHINE ...)
  bool view64 = false;
  std::wstring subKey;
  std::wstring valueName;
  uint32_t existed = 0;
  uint32_t type = 0;
  std::vector<uint8_t> bytes;
};

class IOxUndoRecorder {
 public:
  virtual ~IOxUndoRecorder() = default;
  // Keeps the entry; it is written out before this returns.
  virtual void Record(const OxUndoEntry& entry) = 0;
  // A free place for a backup of path (a file or folder), on path's own
  // volume so that the backup is a rename; false when there is none.
  virtual bool BackupPathFor(const wchar_t* path, std::wstring* backup) = 0;
};

// The recorder of this thread's list; nullptr when no rollback is on.
IOxUndoRecorder* OxActiveUndoRecorder();

class ScopedActiveUndoRecorder {
 public:
  explicit ScopedActiveUndoRecorder(IOxUndoRecorder* recorder);
  ~ScopedActiveUndoRecorder();
  ScopedActiveUndoRecorder(const ScopedActiveUndoRecorder&) = delete;
  ScopedActiveUndoRecorder& operator=(const ScopedActiveUndoRecorder&) = delete;

 private:
  IOxUndoRecorder* previous_;
};

// The file helpers' side: each does nothing without an active recorder.
void OxUndoNoteCreatedFolder(const wchar_t* path);
void OxUndoNoteCreatedFile(const wchar_t* path);
// Before a file is replaced: moved to a backup, so the new bytes go to a
// free path. True when moved (the caller then finds no file there).
bool OxUndoBackupBeforeReplace(const wchar_t* path);
// Instead of a delete: the file or folder is moved to a backup, kept until
// the run has succeeded. True when moved (nothing is left to delete).
bool OxUndoMoveAsideInsteadOfDelete(const wchar_t* path);
