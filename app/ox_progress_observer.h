// The dialog's part of the run observer: it moves the dialog's progress bar
// and passes every report on to the observer it stands before (the install
// log), so the log hears the run as it would without it.
#pragma once

#include <windows.h>

#include "engine/ox_run_observer.h"

class COxProgressObserver : public IOxRunObserver {
 public:
  // bar: the progress control; next may be nullptr.
  COxProgressObserver(HWND bar, IOxRunObserver* next) : bar_(bar), next_(next) {}

  void OnProgress(uint32_t percent) override;
  void OnListStart(const wchar_t* listName, uint32_t total) override;
  void OnAction(const OxActionEvent& event) override;
  void OnListEnd(const wchar_t* listName, uint32_t result) override;
  void OnCommandLineRead() override;
  void OnPackagePrepared(uint32_t entries, uint32_t direct) override;
  void OnMessage(const wchar_t* text, bool shown) override;
  void OnRollback(const wchar_t* line) override;
  void OnNote(const wchar_t* text) override;

 private:
  HWND bar_;
  IOxRunObserver* next_;
};
