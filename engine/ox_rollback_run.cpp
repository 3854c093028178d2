// The rollback of an install list with Rollback="true": its journal from the
// first step to the last, the undo or the commit at the end, and the undo of
// what an earlier run of the product left when it ended before either.
#include <memory>
#include <string>

#include "actions/fs/ox_fs.h"
#include "core/result_codes.h"
#include "engine/ox_rollback_journal.h"
#include "engine/ox_setup_exec.h"
#include "engine/ox_setup_exec_impl.h"
#include "engine/ox_temp_dir.h"
#include "script/ox_setup_info.h"
#include "script/ox_text.h"
#include "script/ox_xml_config_item.h"
#include "script/ox_xml_config_script.h"
#include "support/ox_decimal_text.h"

// --- rollback -------------------------------------------------------------------

bool COxSetupExec::MainListRollsBack() const {
  if (setupInfo_->runMode != OX_MODE_INSTALL) return false;
  std::unique_ptr<COxXmlConfigItem> list(script_->FindItem("Insall", "Action"));
  return list && list->GetAttributeBool("Rollback", false);
}

void COxSetupExec::Report(const std::wstring& line) {
  if (observer_) observer_->OnRollback(line.c_str());
}

uint32_t COxSetupExec::StartJournal(COxXmlConfigItem* list, const wchar_t* listName) {
  impl_->journal.reset();
  if (!list->GetAttributeBool("Rollback", false)) return OX_OK;
  if (setupInfo_->runMode != OX_MODE_INSTALL) {
    Report(
        std::wstring(L"the list \"") + listName +
        L"\" asks for a rollback: ignored, an uninstall is not rolled back (what it removes is meant to go, "
        L"and putting back half of it would leave a product that is neither installed nor removed)");
    return OX_OK;
  }
  std::unique_ptr<COxRollbackJournal> journal(new COxRollbackJournal());
  // Without a work directory of its own the journal would land in some
  // other folder, where no later run looks for it.
  const uint32_t rc = impl_->workDirectory.empty()
                          ? OX_E_FAIL
                          : journal->Start(impl_->workDirectory, setupInfo_->productCode.Wide());
  if (rc != OX_OK) {
    // A rollback that cannot be written down cannot be promised.
    Report(L"rollback: the journal cannot be written in the work directory \"" + impl_->workDirectory +
           L"\": the list does not start");
    return rc;
  }
  Report(std::wstring(L"rollback: on for the list \"") + listName + L"\", journal " + impl_->workDirectory +
         COxRollbackJournal::FileName());
  impl_->journal = std::move(journal);
  return OX_OK;
}

void COxSetupExec::EndJournal(bool undo, const wchar_t* listName) {
  std::unique_ptr<COxRollbackJournal> journal = std::move(impl_->journal);
  if (!undo) {
    // Success: the backups and what was only moved aside go now.
    journal->Commit();
    journal->Discard();
    return;
  }
  Report(std::wstring(L"rollback: the list \"") + (listName ? listName : L"") +
         L"\" did not succeed; undoing its steps, newest first");
  uint32_t failures = 0;
  journal->Undo([this](const std::wstring& line) { Report(line); }, &failures);
  journal->Discard();
  outcome_.rolledBack = true;
  outcome_.rollbackIncomplete = failures != 0;
  // The undo took back what the steps left for the restart.
  if (!failures) setupInfo_->rebootRequired = false;
  if (failures) {
    Report(L"rollback: INCOMPLETE, " + OxDecimalText(failures) + L" undo(s) failed (see above)");
  } else {
    Report(L"rollback: done, the installation was undone");
  }
}

// --- recovery of an interrupted rollback -----------------------------------------

void COxSetupExec::RecoverInterruptedRuns() {
  std::wstring temp;
  if (!OxChooseTempDirectory(&temp)) return;
  const std::wstring productCode = setupInfo_->productCode.Wide();
  if (productCode.empty()) return;
  for (const std::wstring& file : OxFindLeftJournals(temp, productCode, impl_->workDirectory)) {
    COxRollbackJournal journal;
    if (!journal.Load(file)) continue;
    Report(
        L"recovery: a run of this product ended before its install or rollback could finish; undoing what it "
        L"did, from " +
        file);
    uint32_t failures = 0;
    journal.Undo([this](const std::wstring& line) { Report(line); }, &failures);
    if (failures) {
      Report(L"recovery: INCOMPLETE, " + OxDecimalText(failures) + L" undo(s) failed (see above)");
    } else {
      Report(L"recovery: done");
    }
    // The journal goes with its work directory: the next run must not undo it twice.
    journal.Discard();
    const std::wstring work = file.substr(0, file.size() - wcslen(COxRollbackJournal::FileName()));
    OxDeleteDirectoryTree(work.c_str(), nullptr);
  }
}
