#include "app/ox_modal_dialog.h"

#include <process.h>

INT_PTR COxModalDialog::DoModal() {
  return DialogBoxParamW(instance_, MAKEINTRESOURCEW(resourceId_), nullptr, &COxModalDialog::DialogProc,
                         reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK COxModalDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  COxModalDialog* self;
  if (message == WM_INITDIALOG) {
    self = reinterpret_cast<COxModalDialog*>(lParam);
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    self->window_ = window;
  } else {
    self = reinterpret_cast<COxModalDialog*>(GetWindowLongPtrW(window, DWLP_USER));
  }
  return self ? self->Dispatch(message, wParam, lParam) : FALSE;
}

INT_PTR COxModalDialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog();
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_CLOSE:
      OnClose();
      return TRUE;
    case WM_DESTROY:
      OnDestroy();
      return FALSE;
    default: {
      LRESULT result = 0;
      if (!OnMessage(message, wParam, lParam, &result)) return FALSE;
      // These messages take the dialog procedure's own answer, not the
      // message result (an icon, a brush, a focus choice).
      if (message == WM_QUERYDRAGICON || (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) ||
          message == WM_COMPAREITEM || message == WM_VKEYTOITEM || message == WM_CHARTOITEM) {
        return static_cast<INT_PTR>(result);
      }
      SetWindowLongPtrW(window_, DWLP_MSGRESULT, result);
      return TRUE;
    }
  }
}

HANDLE OxBeginThread(unsigned(__stdcall* fn)(void*), void* arg) {
  uintptr_t handle = _beginthreadex(nullptr, 0, fn, arg, 0, nullptr);
  return reinterpret_cast<HANDLE>(handle);
}
