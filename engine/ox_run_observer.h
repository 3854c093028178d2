// What a run tells whoever watches it (the install log, tests). The driver
// calls the observer on the thread that runs the list; the observer may read
// the driver's state but must not call back into its operations.
#pragma once

#include <stdint.h>

struct OxActionEvent {
  const wchar_t* listName;     // "Insall", "Uninstall Finish", ...
  const wchar_t* actionName;   // the element name ("File", "DelRegister", ...)
  const wchar_t* description;  // the localized progress text; empty in finishing lists
  uint32_t index;              // 0-based position in the list
  uint32_t total;              // number of elements in the list
  bool executed;               // false: reported before Execute (or the action was never made)
  uint32_t result;             // Execute's code once executed; 0xFFFFFFFF when no action was made
  bool excused;                // a failure the run goes on after
  bool leftForRestart;         // this step left at least one file for the next restart
  uint32_t percent;            // progress position shown after this step (main lists)
  const wchar_t* failure;      // a failed step: what failed on which path, and why; else empty
};

class IOxRunObserver {
 public:
  virtual ~IOxRunObserver() = default;
  // Before the first element of a list.
  virtual void OnListStart(const wchar_t* listName, uint32_t total) = 0;
  // Main lists: before and after each Execute; finishing lists: after each
  // Execute and for each element skipped because no action exists for it.
  virtual void OnAction(const OxActionEvent& event) = 0;
  // The main list's progress (0..100) to show after a report the run goes on
  // with: before and after each Execute, unless a cancel is asked for. The
  // dialog moves its progress bar here; the engine knows no window of its.
  virtual void OnProgress(uint32_t percent) { (void)percent; }
  // The list's result code (0 success).
  virtual void OnListEnd(const wchar_t* listName, uint32_t result) = 0;
  // The command line is read (mode, switches, log path) and nothing has been
  // started yet, the uninstall copy included.
  virtual void OnCommandLineRead() {}
  // Preparation read the package: of its entries (files and empty folders),
  // direct are written by File steps straight from the package, the others
  // went into the work directory.
  virtual void OnPackagePrepared(uint32_t entries, uint32_t direct) {
    (void)entries;
    (void)direct;
  }
  // A message for the user; shown = false in a silent run, where this is
  // the only place it is kept.
  virtual void OnMessage(const wchar_t* text, bool shown) {
    (void)text;
    (void)shown;
  }
  // A line about the rollback of an install list: the ignored attribute of
  // an uninstall, each undo with its result, the end of the rollback, and
  // the recovery of a run that ended before its rollback could finish.
  virtual void OnRollback(const wchar_t* line) { (void)line; }
  // A fact of the run worth a line of the log (the install folder chosen and
  // why, the records written or removed).
  virtual void OnNote(const wchar_t* text) { (void)text; }
};
