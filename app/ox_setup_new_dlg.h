// The setup dialog: the engine's only window. It shows the product's title
// and welcome text, one start button, Cancel, a progress bar while the main
// list runs, the outcome and Finish; in a silent run it stays invisible and
// runs the whole setup by itself.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>

#include "app/ox_modal_dialog.h"

class COxImgEngine;
class COxInstallLog;
class COxSetupExec;
class OxScopedComApartment;

class COxSetupNewDlg : public COxModalDialog {
 public:
  // log may be closed (no "/LOG"): writing to it then does nothing.
  COxSetupNewDlg(HINSTANCE instance, COxSetupExec* exec, COxInstallLog* log);
  ~COxSetupNewDlg() override;

  enum Busy : LONG { kIdle = 0, kRunning = 1, kEnded = 2 };
  LONG BusyState() const { return busy_.load(); }

 protected:
  BOOL OnInitDialog() override;
  void OnCommand(UINT id, UINT notification) override;
  void OnClose() override;
  BOOL OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  static unsigned __stdcall WorkerThread(void* self);
  // False when the run was cancelled.
  bool RunWorker();
  bool AskVersionQuestion();
  bool ShowTexts();
  // The script text of that name; false when the script has none.
  bool ScriptText(const char* name, wchar_t* out, size_t capacity) const;
  void SetItemScriptText(UINT id, const char* name);
  void ShowMessage(const char* textName, const char* captionName, UINT flags);
  // The failure face: the failing step and its reason under the failure text.
  void ShowFailureReason(const std::wstring& headline);
  // A message box for a setup whose preparation failed (not in a silent run).
  void TellPreparationFailure();
  void OnStart();
  void OnCancel();
  void OnFinish();
  void CloseWindowNow(INT_PTR value);
  // The package's banner picture in control 1000; the control stays hidden
  // when there is none or it cannot be read (the log says why).
  void ShowBanner();
  // The end face of an interactive run, made on the dialog's thread: the
  // state is "ended" before Finish can be seen or clicked.
  void OnRunEnded();

  COxSetupExec* exec_;
  COxInstallLog* log_;
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  std::atomic<LONG> busy_{kIdle};
  // Set at the start: the install list is undone on a cancel.
  bool cancelWhileRunning_ = false;
  std::atomic<LONG> cancelRequested_{0};
  HANDLE worker_ = nullptr;
  // COM for the banner's decoder, released after the banner.
  std::unique_ptr<OxScopedComApartment> bannerCom_;
  std::unique_ptr<COxImgEngine> banner_;
};
