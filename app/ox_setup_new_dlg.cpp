#include "app/ox_setup_new_dlg.h"

#include <commctrl.h>

#include "actions/ox_com.h"
#include "app/ox_banner_picture.h"
#include "app/ox_image_operation.h"
#include "app/ox_img_engine.h"
#include "app/ox_install_log.h"
#include "app/ox_progress_observer.h"
#include "app/ox_window_placement.h"
#include "app/resource.h"
#include "engine/ox_command_line.h"
#include "engine/ox_data.h"
#include "engine/ox_setup_exec.h"
#include "script/ox_text.h"
#include "support/ox_common.h"
#include "support/ox_failure_context.h"

namespace {

const OxRunMode kModeInstall = OX_MODE_INSTALL;
// Posted by the worker when the main list of an interactive run has ended.
const UINT kRunEndedMessage = WM_APP + 1;
// The outcome of an install that rolled back, when the script has no text
// of its own for it.
const wchar_t kRolledBackText[] =
    L"The installation did not complete and was undone: this computer is as it was before.";
const wchar_t kRollbackIncompleteText[] =
    L"The installation did not complete and could not be undone completely. The setup log lists what is "
    L"left.";

}  // namespace

COxSetupNewDlg::COxSetupNewDlg(HINSTANCE instance, COxSetupExec* exec, COxInstallLog* log)
    : COxModalDialog(instance, IDD_OXSETUPNEW_DIALOG), exec_(exec), log_(log) {}

COxSetupNewDlg::~COxSetupNewDlg() {
  if (worker_) {
    WaitForSingleObject(worker_, INFINITE);
    CloseHandle(worker_);
  }
  banner_.reset();
  bannerCom_.reset();
  if (bigIcon_) DestroyIcon(bigIcon_);
  if (smallIcon_) DestroyIcon(smallIcon_);
}

bool COxSetupNewDlg::ScriptText(const char* name, wchar_t* out, size_t capacity) const {
  COxText text;
  if (exec_->GetScriptText(name, &text) != 0 || !text.Wide()) return false;
  OxStrCopyW(out, capacity, text.Wide());
  return true;
}

void COxSetupNewDlg::SetItemScriptText(UINT id, const char* name) {
  wchar_t text[1024];
  if (ScriptText(name, text, 1024)) SetItemText(id, text);
}

// The failure sentence, then under it what failed and why (and where the log
// is), so the user has something to tell or to search for.
// headline: the sentence above the reason; empty for the script's failure text.
void COxSetupNewDlg::ShowFailureReason(const std::wstring& headline) {
  const std::wstring reason = exec_->FailureSummary();
  if (reason.empty()) return;
  wchar_t text[2048] = L"";
  if (headline.empty()) {
    ScriptText(exec_->Mode() == kModeInstall ? "IDS_INSTALL_FAILED" : "IDS_UNINSTALL_FAILED", text, 2048);
  }
  std::wstring shown = headline.empty() ? std::wstring(text) : headline;
  shown += L"\r\n\r\n" + reason;
  // The reason needs the room down to the buttons; the bar has nothing more
  // to show once the list has stopped.
  ShowItem(IDC_PROGRESS, false);
  RECT room = {10, 85, 310, 160};
  if (HWND item = GetDlgItem(Window(), IDC_MAIN_TEXT); item && MapDialogRect(Window(), &room)) {
    SetWindowPos(item, nullptr, room.left, room.top, room.right - room.left, room.bottom - room.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SetItemText(IDC_MAIN_TEXT, shown.c_str());
}

// A setup that cannot start has no script texts to speak with: it says in
// English what failed, and where the log is, instead of vanishing.
void COxSetupNewDlg::TellPreparationFailure() {
  if (exec_->IsSilentRun() || exec_->UserWasTold()) return;
  OxFailureContext failure;
  wchar_t reason[1024] = L"";
  if (OxLastFailure(&failure)) OxFormatFailure(failure, reason, 1024);
  std::wstring text = L"The setup could not start.";
  if (*reason) text += std::wstring(L"\r\n\r\nWhile ") + reason;
  const wchar_t* log = exec_->LogPath();
  if (log && *log) text += std::wstring(L"\r\n\r\nThe log: ") + log;
  // The dialog has nothing to show behind the message: it goes first.
  ShowWindow(Window(), SW_HIDE);
  MessageBoxW(nullptr, text.c_str(), L"Setup", MB_ICONERROR | MB_TOPMOST);
}

// Message boxes wait for a user: a silent run shows none, its exit status
// says what happened.
void COxSetupNewDlg::ShowMessage(const char* textName, const char* captionName, UINT flags) {
  if (exec_->IsSilentRun()) return;
  wchar_t text[1024] = L"";
  wchar_t caption[512] = L"";
  if (!ScriptText(textName, text, 1024)) OxStrCopyW(text, 1024, L"");
  ScriptText(captionName, caption, 512);
  MessageBoxW(Window(), text, caption, flags);
}

void COxSetupNewDlg::CloseWindowNow(INT_PTR value) { EndDialogWith(value); }

BOOL COxSetupNewDlg::OnInitDialog() {
  bigIcon_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                           GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  smallIcon_ =
      static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                    GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  SendMessageW(Window(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
  SendMessageW(Window(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
  cancelRequested_ = 0;
  busy_ = kIdle;

  const bool prepared = exec_->Prepare() == OX_OK;
  log_->WritePrepared(*exec_, prepared);
  if (!prepared) {
    TellPreparationFailure();
    CloseWindowNow(IDABORT);
    return TRUE;
  }
  if (exec_->AcquireInstanceGuard() != OX_OK) {
    // A guard that could not be made at all is told apart by the exit status
    // and the log; the user hears the same either way (a mutex this process
    // may not open is most often another instance's).
    log_->WriteNote(exec_->Outcome().anotherInstance ? L"another instance of this product is running"
                                                     : L"the single-instance guard could not be made");
    ShowMessage("IDS_INSTANCE_EXISTED", "IDS_MAIN_UI_INSTALL_TITLE", MB_TOPMOST | MB_ICONERROR);
    CloseWindowNow(IDABORT);
    return TRUE;
  }

  if (exec_->IsSilentRun()) {
    // The window keeps WS_VISIBLE but has no size and no taskbar button.
    SetWindowPos(Window(), nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    LONG_PTR exStyle = GetWindowLongPtrW(Window(), GWL_EXSTYLE);
    SetWindowLongPtrW(Window(), GWL_EXSTYLE, (exStyle & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
    busy_ = kRunning;
    worker_ = OxBeginThread(&COxSetupNewDlg::WorkerThread, this);
    if (!worker_) {
      const DWORD error = GetLastError();
      log_->WriteNote(L"the worker thread could not be started");
      exec_->NoteFailure(OxErrorOrFail(error));
      CloseWindowNow(IDABORT);
    }
    return TRUE;
  }

  if (exec_->Mode() == kModeInstall && !AskVersionQuestion()) {
    CloseWindowNow(IDCANCEL);
    return TRUE;
  }
  if (!ShowTexts()) {
    log_->WriteNote(L"the script has no text for the Finish button");
    exec_->NoteFailure();
    CloseWindowNow(IDABORT);
    return TRUE;
  }
  const bool install = exec_->Mode() == kModeInstall;
  ShowItem(IDC_BTN_INSTALL, install);
  ShowItem(IDC_BTN_UNINSTALL, !install);
  ShowItem(IDC_BTN_CANCEL, true);
  ShowItem(IDC_BTN_FINISH, false);
  SendDlgItemMessageW(Window(), IDC_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  ShowBanner();
  OxCentreOnPointerMonitor(Window());
  return TRUE;
}

void COxSetupNewDlg::ShowBanner() {
  wchar_t path[MAX_PATH];
  wchar_t line[MAX_PATH + 160];
  if (!OxBannerPicturePath(*exec_, path, line, MAX_PATH + 160)) {
    log_->WriteNote(line);
    return;
  }
  bannerCom_.reset(new OxScopedComApartment());
  std::unique_ptr<CImageOperation> picture(new CImageOperation());
  const uint32_t rc =
      bannerCom_->Usable() ? picture->Load(path) : static_cast<uint32_t>(bannerCom_->Result());
  if (rc != OX_OK) {
    wchar_t result[128];
    OxFormatResult(rc, result, 128);
    OxFormatW(line, MAX_PATH + 160, L"banner: %ls could not be read: %ls", path, result);
    log_->WriteNote(line);
    return;
  }
  RECT area = {};
  GetClientRect(GetDlgItem(Window(), IDC_BANNER), &area);
  OxFormatW(line, MAX_PATH + 160,
            L"banner: %ls, %u x %u pixels, %u frame(s), %u play(s), shown in %ld x %ld at %u DPI", path,
            picture->Width(), picture->Height(), static_cast<UINT>(picture->FrameCount()),
            picture->PlayCount(), area.right, area.bottom, OxWindowDpi(Window()));
  log_->WriteNote(line);
  banner_.reset(new COxImgEngine());
  if (!banner_->Play(GetDlgItem(Window(), IDC_BANNER), Window(), std::move(picture))) {
    log_->WriteNote(L"banner: the banner area cannot be drawn into");
    banner_.reset();
    return;
  }
  ShowItem(IDC_BANNER, true);
}

// Asks before a reinstall or a downgrade. False closes the dialog.
bool COxSetupNewDlg::AskVersionQuestion() {
  int32_t comparison = -1;
  if (!exec_->CheckInstalledVersion(&comparison) || comparison < 0) return true;
  const char* questionName = comparison == 0 ? "IDS_INSTAL_EQUAL_WARNING" : "IDS_INSTAL_HIGHER_WARNING";
  wchar_t question[1024];
  if (!ScriptText(questionName, question, 1024)) {
    log_->WriteNote(L"the version question has no text in the script");
    exec_->NoteFailure();
    return false;
  }
  wchar_t caption[512] = L"";
  ScriptText("IDS_MAIN_UI_INSTALL_TITLE", caption, 512);
  if (MessageBoxW(Window(), question, caption, MB_TOPMOST | MB_ICONINFORMATION | MB_YESNO) == IDNO) {
    log_->WriteNote(L"the user answered No to the version question");
    exec_->NoteUserCancelled();
    return false;
  }
  return true;
}

bool COxSetupNewDlg::ShowTexts() {
  const bool install = exec_->Mode() == kModeInstall;
  wchar_t title[512];
  if (ScriptText(install ? "IDS_MAIN_UI_INSTALL_TITLE" : "IDS_MAIN_UI_UNINSTALL_TITLE", title, 512)) {
    SetWindowTextW(Window(), title);
  }
  SetItemScriptText(IDC_MAIN_TEXT, install ? "IDS_WELCOME_INSTALL" : "IDS_WELCOME_UNINSTALL");
  SetItemScriptText(IDC_BTN_INSTALL, "IDS_BTN_INSTALL");
  SetItemScriptText(IDC_BTN_CANCEL, "IDS_BTN_CANCEL");
  SetItemScriptText(IDC_BTN_UNINSTALL, "IDS_BTN_UNINSTALL");
  wchar_t finish[256];
  if (!ScriptText("IDS_BTN_FININSH", finish, 256)) return false;
  SetItemText(IDC_BTN_FINISH, finish);
  return true;
}

void COxSetupNewDlg::OnCommand(UINT id, UINT notification) {
  switch (id) {
    case IDOK: {
      // Return: the control that has the focus is pressed.
      HWND focus = GetFocus();
      if (focus && GetParent(focus) == Window()) {
        const int focusId = GetDlgCtrlID(focus);
        if (focusId != IDOK)
          SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(focusId, BN_CLICKED), (LPARAM)focus);
      }
      return;
    }
    case IDCANCEL:
      return;  // Escape is swallowed
    default:
      break;
  }
  if (notification != BN_CLICKED) return;
  switch (id) {
    case IDC_BTN_INSTALL:
    case IDC_BTN_UNINSTALL:
      OnStart();
      break;
    case IDC_BTN_CANCEL:
      OnCancel();
      break;
    case IDC_BTN_FINISH:
      OnFinish();
      break;
    default:
      break;
  }
}

void COxSetupNewDlg::OnStart() {
  // Wine delivers BN_CLICKED even to a hidden or disabled button.
  if (busy_ != kIdle) return;
  const bool install = exec_->Mode() == kModeInstall;
  const UINT startId = install ? IDC_BTN_INSTALL : IDC_BTN_UNINSTALL;
  if (!IsWindowVisible(GetDlgItem(Window(), startId))) return;
  busy_ = kRunning;
  EnableItem(startId, false);
  SetItemScriptText(IDC_MAIN_TEXT, install ? "IDS_TIP_INSTALLING_PRODUCT" : "IDS_TIP_UNINSTALLING_PRODUCT");
  // A list that is undone on a cancel may be cancelled while it runs.
  cancelWhileRunning_ = exec_->MainListRollsBack();
  EnableItem(IDC_BTN_CANCEL, cancelWhileRunning_);
  EnableItem(IDC_BTN_FINISH, false);
  worker_ = OxBeginThread(&COxSetupNewDlg::WorkerThread, this);
  if (!worker_) {
    exec_->NoteFailure();
    busy_ = kEnded;
    CloseWindowNow(IDABORT);
  }
}

void COxSetupNewDlg::OnCancel() {
  if (busy_ == kRunning) {
    // Only a list that is undone may be stopped: the worker then undoes it
    // and shows the outcome. Otherwise the button is disabled during a run.
    if (!cancelWhileRunning_) return;
    EnableItem(IDC_BTN_CANCEL, false);
    exec_->RequestCancel();
    log_->WriteNote(L"the user cancelled during the install");
    return;
  }
  if (busy_ == kEnded) return;
  exec_->RequestCancel();
  cancelRequested_ = 1;
  exec_->NoteUserCancelled();
  log_->WriteNote(L"the user cancelled before the start");
  CloseWindowNow(IDCANCEL);
}

void COxSetupNewDlg::OnFinish() {
  if (busy_ != kEnded || !IsWindowVisible(GetDlgItem(Window(), IDC_BTN_FINISH))) return;
  busy_ = kRunning;
  exec_->RunFinishList();
  exec_->ReleaseRunResources();
  busy_ = kEnded;
  CloseWindowNow(IDOK);
}

void COxSetupNewDlg::OnClose() {
  if (busy_ == kRunning) return;  // refused while the main list runs
  if (busy_ == kIdle) {
    exec_->RequestCancel();
    cancelRequested_ = 1;
    exec_->NoteUserCancelled();
  }
  CloseWindowNow(IDCANCEL);
}

void COxSetupNewDlg::OnRunEnded() {
  const bool install = exec_->Mode() == kModeInstall;
  ShowItem(install ? IDC_BTN_INSTALL : IDC_BTN_UNINSTALL, false);
  ShowItem(IDC_BTN_CANCEL, false);
  busy_ = kEnded;
  EnableItem(IDC_BTN_FINISH, true);
  ShowItem(IDC_BTN_FINISH, true);
  // Return finishes and Tab stays on what can be pressed: Finish is the
  // default button and has the focus (nothing else is left to have it).
  SendMessageW(Window(), DM_SETDEFID, IDC_BTN_FINISH, 0);
  SendMessageW(Window(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(Window(), IDC_BTN_FINISH)), TRUE);
}

BOOL COxSetupNewDlg::OnMessage(UINT message, WPARAM, LPARAM, LRESULT* result) {
  if (message == WM_QUERYDRAGICON) {
    *result = reinterpret_cast<LRESULT>(bigIcon_);
    return TRUE;
  }
  if (message == kRunEndedMessage) {
    OnRunEnded();
    return TRUE;
  }
  if (message == COxImgEngine::PlayEndMessage()) {
    log_->WriteNote(L"banner: the animation has ended");
    return TRUE;
  }
  // The system's dialog handling moves and scales the window and its
  // controls to the new DPI; the banner is scaled anew at its next paint.
  if (message == WM_DPICHANGED) {
    InvalidateRect(GetDlgItem(Window(), IDC_BANNER), nullptr, FALSE);
    return FALSE;
  }
  return FALSE;
}

unsigned __stdcall COxSetupNewDlg::WorkerThread(void* self) {
  // A cancelled run ends its thread with -1.
  return static_cast<COxSetupNewDlg*>(self)->RunWorker() ? 0 : static_cast<unsigned>(-1);
}

bool COxSetupNewDlg::RunWorker() {
  COxData store;
  uint32_t window = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Window()));
  store.Put(OX_DATA_TAG_DIALOG, &window, sizeof window);
  // The bar follows the main list through the observer, in front of the log.
  IOxRunObserver* const observer = exec_->Observer();
  COxProgressObserver progress(GetDlgItem(Window(), IDC_PROGRESS), observer);
  exec_->SetObserver(&progress);
  const bool succeeded = exec_->RunMainList(&store) == OX_OK;
  exec_->SetObserver(observer);

  // A cancelled run ends at once, unless it was undone: then the user is
  // told so, as after a failure.
  if (cancelRequested_ || (exec_->CancelRequested() && !exec_->Outcome().rolledBack)) {
    PostMessageW(Window(), WM_QUIT, 0, 0);
    busy_ = kEnded;
    return false;
  }
  const bool install = exec_->Mode() == kModeInstall;
  const char* outcome = install ? (succeeded ? "IDS_INSTALL_OK" : "IDS_INSTALL_FAILED")
                                : (succeeded ? "IDS_UNINSTALL_OK" : "IDS_UNINSTALL_FAILED");
  SetItemScriptText(IDC_MAIN_TEXT, outcome);
  std::wstring headline;
  const OxRunOutcome result = exec_->Outcome();
  if (result.rolledBack) {
    // The failure text alone would leave the user wondering what is left.
    const char* name =
        result.rollbackIncomplete ? "IDS_INSTALL_ROLLBACK_INCOMPLETE" : "IDS_INSTALL_ROLLED_BACK";
    wchar_t text[1024];
    if (!ScriptText(name, text, 1024)) {
      OxStrCopyW(text, 1024, result.rollbackIncomplete ? kRollbackIncompleteText : kRolledBackText);
    }
    SetItemText(IDC_MAIN_TEXT, text);
    headline = text;
  }
  if (!succeeded) ShowFailureReason(headline);

  if (exec_->IsSilentRun()) {
    exec_->RunFinishList();
    exec_->ReleaseRunResources();
    PostMessageW(Window(), WM_QUIT, 0, 0);
    busy_ = kEnded;
    return true;
  }
  PostMessageW(Window(), kRunEndedMessage, 0, 0);
  return true;
}
