#include "support/ox_undo_recorder.h"

namespace {

// One list runs on one thread; its steps and the helpers they call find the
// journal here without it travelling through every signature.
thread_local IOxUndoRecorder* activeRecorder = nullptr;

}  // namespace

IOxUndoRecorder* OxActiveUndoRecorder() { return activeRecorder; }

ScopedActiveUndoRecorder::ScopedActiveUndoRecorder(IOxUndoRecorder* recorder) : previous_(activeRecorder) {
  activeRecorder = recorder;
}

ScopedActiveUndoRecorder::~ScopedActiveUndoRecorder() { activeRecorder = previous_; }

void OxUndoNoteCreatedFolder(const wchar_t* path) {
  if (!activeRecorder) return;
  OxUndoEntry entry;
  entry.kind = OxUndoKind::kCreatedFolder;
  entry.path = path;
  activeRecorder->Record(entry);
}

void OxUndoNoteCreatedFile(const wchar_t* path) {
  if (!activeRecorder) return;
  OxUndoEntry entry;
  entry.kind = OxUndoKind::kCreatedFile;
  entry.path = path;
  activeRecorder->Record(entry);
}

namespace {

bool MoveAside(const wchar_t* path, OxUndoKind kind) {
  if (!activeRecorder) return false;
  std::wstring backup;
  if (!activeRecorder->BackupPathFor(path, &backup)) return false;
  // Written down before the move: a run that ends between the two finds a
  // backup place that is empty, which its undo passes over.
  OxUndoEntry entry;
  entry.kind = kind;
  entry.path = path;
  entry.other = backup;
  activeRecorder->Record(entry);
  // No copy allowed: a backup costs no writes of the data.
  return MoveFileExW(path, backup.c_str(), 0) != 0;
}

}  // namespace

bool OxUndoBackupBeforeReplace(const wchar_t* path) { return MoveAside(path, OxUndoKind::kReplacedFile); }

bool OxUndoMoveAsideInsteadOfDelete(const wchar_t* path) { return MoveAside(path, OxUndoKind::kMovedAside); }
