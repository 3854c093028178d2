// The driver's state that its public header need not show. Only the
// driver's own source files include this.
#pragma once

#include <memory>
#include <string>

#include "engine/ox_package_preparation.h"
#include "engine/ox_rollback_journal.h"
#include "engine/ox_setup_exec.h"

struct COxSetupExec::Impl {
  // The work directory this run created; empty until then and after the
  // clean-up removed it.
  std::wstring workDirectory;
  // "/LOG" of the command line, made absolute against startDirectory.
  std::wstring logPath;
  // The current directory the process started in, before the driver moved
  // it to the temporary directory: relative command-line paths mean it.
  std::wstring startDirectory;
  // What the preparation found wrong with the package, for the log; empty
  // when nothing was.
  std::wstring packageProblem;
  // The work directory's owner file, open without sharing while the run
  // lives (engine/ox_work_directory.h).
  HANDLE workOwner = INVALID_HANDLE_VALUE;
  // See PreparationProblem.
  std::wstring preparationProblem;
  // A message box of the engine's own has told the user why the run stops.
  bool userTold = false;
  // The journal of an install list with Rollback="true" while it runs.
  std::unique_ptr<COxRollbackJournal> journal;
  // "/D=" or "/DIR=" of the command line, as typed; checked by Prepare.
  bool installDirGiven = false;
  std::wstring commandLineInstallDir;
  // Its normal form, once the checks have passed.
  std::wstring chosenInstallDir;
  // The step that stopped the main list and why, for the failure face:
  // its description (or element name) and the failure's text.
  std::wstring failedStep;
  std::wstring failureReason;
  // The package entries of this run and what preparation decided for them;
  // the File steps read from it until the run ends.
  OxPreparedPackage package;
};
