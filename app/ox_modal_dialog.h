// The least dialog layer the setup program needs on plain Win32: a modal
// dialog from a resource whose messages reach virtual handlers of a C++
// object, and a worker thread start.
#pragma once

#include <windows.h>

class COxModalDialog {
 public:
  COxModalDialog(HINSTANCE instance, UINT resourceId) : instance_(instance), resourceId_(resourceId) {}
  virtual ~COxModalDialog() = default;

  // Runs the dialog until it ends; answers the EndDialog value, or -1 when the
  // dialog could not be made.
  INT_PTR DoModal();
  HWND Window() const { return window_; }

 protected:
  // Answers TRUE to let the system set the focus.
  virtual BOOL OnInitDialog() { return TRUE; }
  // A command from a control or a menu; notification is the high word of wParam.
  virtual void OnCommand(UINT id, UINT notification) {
    (void)id;
    (void)notification;
  }
  // The close box (or Alt+F4). The default ends the dialog with IDCANCEL.
  virtual void OnClose() { EndDialog(window_, IDCANCEL); }
  virtual void OnDestroy() {}
  // Any other message; answer TRUE when handled.
  virtual BOOL OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    (void)message;
    (void)wParam;
    (void)lParam;
    (void)result;
    return FALSE;
  }

  void EndDialogWith(INT_PTR value) { EndDialog(window_, value); }
  void SetItemText(UINT id, const wchar_t* text) { SetDlgItemTextW(window_, id, text); }
  void ShowItem(UINT id, bool show) { ShowWindow(GetDlgItem(window_, id), show ? SW_SHOW : SW_HIDE); }
  void EnableItem(UINT id, bool enable) { EnableWindow(GetDlgItem(window_, id), enable ? TRUE : FALSE); }

  HINSTANCE instance_;

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

  UINT resourceId_;
  HWND window_ = nullptr;
};

// Starts fn(arg) on a new thread; answers the thread handle (close it) or
// nullptr.
HANDLE OxBeginThread(unsigned(__stdcall* fn)(void*), void* arg);
