// The rollback journal of an install list declared with Rollback="true":
// what each step must have undone, kept in memory and written to the work
// directory as it grows, so that a run that ends abruptly leaves it for the
// next run of the same product to finish.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "support/ox_undo_recorder.h"

class COxRollbackJournal : public IOxUndoRecorder {
 public:
  // The journal's file name inside a work directory.
  static const wchar_t* FileName() { return L"rollback.journal"; }

  COxRollbackJournal() = default;
  ~COxRollbackJournal() override;
  COxRollbackJournal(const COxRollbackJournal&) = delete;
  COxRollbackJournal& operator=(const COxRollbackJournal&) = delete;

  // A new journal in workDirectory (ending with '\'); its backups go beside
  // it. The platform's error when the file cannot be made.
  uint32_t Start(const std::wstring& workDirectory, const std::wstring& productCode);
  // A journal an earlier run left; false when it is not one.
  bool Load(const std::wstring& file);
  const std::wstring& ProductCode() const { return productCode_; }
  size_t EntryCount() const { return entries_.size(); }
  const std::vector<OxUndoEntry>& Entries() const { return entries_; }

  // A step begins: its later entries belong to it.
  void BeginStep(uint32_t index, uint32_t total, const wchar_t* actionName);
  void Record(const OxUndoEntry& entry) override;
  bool BackupPathFor(const wchar_t* path, std::wstring* backup) override;

  // Undoes every entry, newest first; report hears one line per undo. An
  // undo that fails does not stop the others. True when none failed.
  bool Undo(const std::function<void(const std::wstring&)>& report, uint32_t* failures);
  // After a successful list: what was only moved aside goes now.
  void Commit();
  // Closes and deletes the journal file.
  void Discard();

 private:
  void Append(const OxUndoEntry& entry);

  std::vector<OxUndoEntry> entries_;
  std::wstring productCode_;
  std::wstring workDirectory_;
  std::wstring file_;
  void* handle_ = nullptr;
  uint32_t backupCount_ = 0;
  std::vector<std::wstring> backupFolders_;
};

// Journals of this product that earlier runs left in work directories
// under temp (other than ownWorkDirectory): the journal files' paths.
std::vector<std::wstring> OxFindLeftJournals(const std::wstring& temp, const std::wstring& productCode,
                                             const std::wstring& ownWorkDirectory);

// Undoes one entry; *what says what was done. 0 or the platform's error.
uint32_t OxApplyUndo(const OxUndoEntry& entry, std::wstring* what);
