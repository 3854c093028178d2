// The install log of "/LOG=path": a UTF-8 text of what a run did, written as
// the run goes, so a crash leaves the log up to that point. Without the
// switch there is no log. A path that cannot be written does not stop the
// setup: the log is then simply not kept.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "engine/ox_run_observer.h"

class COxSetupExec;

class COxInstallLog : public IOxRunObserver {
 public:
  // The log of this run: it opens once the run has read its command line.
  explicit COxInstallLog(const COxSetupExec& exec);
  ~COxInstallLog() override;
  COxInstallLog(const COxInstallLog&) = delete;
  COxInstallLog& operator=(const COxInstallLog&) = delete;

  // A relative path is taken from startDirectory (the directory the process
  // started in, before the driver changed it). append keeps what is there:
  // the uninstall copy adds to the log its installed uninstaller began, so
  // one file holds the hand-over and the uninstall. False when it cannot be
  // opened.
  bool Open(const wchar_t* path, const wchar_t* startDirectory, bool append = false);
  bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }
  const wchar_t* Path() const { return path_; }

  // The head of the log: engine version, command line, mode and flags,
  // Windows version and bitness.
  void WriteStart(const COxSetupExec& exec);
  // After preparation: its result, the work directory and the product fields.
  void WritePrepared(COxSetupExec& exec, bool prepared);
  // Any line of the application's own (a refused second instance, a dialog
  // that could not show its texts, the user's answer to a question).
  void WriteNote(const wchar_t* text);
  // The end: the outcome, the restart need and the exit code.
  void WriteEnd(const COxSetupExec& exec, uint32_t exitStatus);

  // Opens the log the command line names (the uninstall copy appends) and
  // writes its head, before an uninstall copy can start writing to it.
  void OnCommandLineRead() override;
  void OnPackagePrepared(uint32_t entries, uint32_t direct) override;
  void OnListStart(const wchar_t* listName, uint32_t total) override;
  void OnAction(const OxActionEvent& event) override;
  void OnListEnd(const wchar_t* listName, uint32_t result) override;
  void OnMessage(const wchar_t* text, bool shown) override;
  void OnRollback(const wchar_t* line) override;
  void OnNote(const wchar_t* text) override;

 private:
  void WriteLine(const wchar_t* format, ...);

  const COxSetupExec& exec_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  wchar_t path_[MAX_PATH] = {};
  DWORD startTick_ = 0;
  // Lines come from the dialog's thread and the worker.
  CRITICAL_SECTION lock_;
};

// "0xE0600008 OX_E_NOT_FOUND" (the name when the code has one).
void OxFormatResult(uint32_t code, wchar_t* out, size_t capacity);
