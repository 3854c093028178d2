#include "app/ox_progress_observer.h"

#include <commctrl.h>

void COxProgressObserver::OnProgress(uint32_t percent) {
  // Hidden until the first step: the bar appears once there is progress.
  if (bar_) {
    ShowWindow(bar_, SW_SHOW);
    SendMessageW(bar_, PBM_SETPOS, percent, 0);
  }
  if (next_) next_->OnProgress(percent);
}

void COxProgressObserver::OnListStart(const wchar_t* listName, uint32_t total) {
  if (next_) next_->OnListStart(listName, total);
}

void COxProgressObserver::OnAction(const OxActionEvent& event) {
  if (next_) next_->OnAction(event);
}

void COxProgressObserver::OnListEnd(const wchar_t* listName, uint32_t result) {
  if (next_) next_->OnListEnd(listName, result);
}

void COxProgressObserver::OnCommandLineRead() {
  if (next_) next_->OnCommandLineRead();
}

void COxProgressObserver::OnPackagePrepared(uint32_t entries, uint32_t direct) {
  if (next_) next_->OnPackagePrepared(entries, direct);
}

void COxProgressObserver::OnMessage(const wchar_t* text, bool shown) {
  if (next_) next_->OnMessage(text, shown);
}

void COxProgressObserver::OnRollback(const wchar_t* line) {
  if (next_) next_->OnRollback(line);
}

void COxProgressObserver::OnNote(const wchar_t* text) {
  if (next_) next_->OnNote(text);
}
