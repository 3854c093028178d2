// The main and finishing action lists: progress, the failure policy, cancel.
#include "engine/ox_setup_exec.h"

#include <shellapi.h>

#include <memory>
#include <string>

#include "actions/undo/ox_pending_renames.h"
#include "core/result_codes.h"
#include "engine/ox_data.h"
#include "engine/ox_rollback_journal.h"
#include "engine/ox_setup_exec_impl.h"
#include "engine/ox_setup_status.h"
#include "script/ox_action.h"
#include "script/ox_action_factory.h"
#include "script/ox_script_schema.h"
#include "script/ox_setup_info.h"
#include "script/ox_text.h"
#include "script/ox_xml_config_item.h"
#include "script/ox_xml_config_script.h"
#include "support/ox_common.h"
#include "support/ox_failure_context.h"
#include "support/ox_scoped.h"
#include "support/ox_undo_recorder.h"

namespace {

const wchar_t kNeedAdminText[] = L"The program need administrator privileges for running!";
const wchar_t kNeedAdminCaption[] = L"Tips";

// runMode: the setup record's.
const wchar_t* MainListName(OxRunMode runMode) {
  if (runMode == OX_MODE_INSTALL) return L"Insall";
  if (runMode == OX_MODE_UNINSTALL) return L"Uninstall";
  return nullptr;
}

const wchar_t* FinishListName(OxRunMode runMode) {
  if (runMode == OX_MODE_INSTALL) return L"Install Finish";
  if (runMode == OX_MODE_UNINSTALL) return L"Uninstall Finish";
  return nullptr;
}

std::string Narrow(const wchar_t* text) {
  std::string bytes;
  for (; *text; ++text) bytes += static_cast<char>(*text);  // list names are ASCII
  return bytes;
}

// 100 once the next step would be the last, so the bar is full while the
// last action runs.
uint32_t ProgressPercent(uint32_t done, uint32_t total) {
  if (total == 0) return 0;
  if (done + 1 == total) return 100;
  return done * 100u / total;
}

// The element name as the schema spells it; empty for a name outside ASCII,
// which no kind has.
std::string ElementNameOf(const wchar_t* actionName) {
  std::string name;
  for (const wchar_t* c = actionName; c && *c; ++c) {
    if (*c > 0x7F) return std::string();
    name += static_cast<char>(*c);
  }
  return name;
}

// Whether a failed action lets the list go on: the policy its kind carries,
// found by its element name. A name that belongs to no kind stops the list.
bool FailureExcused(const IOxActionFactory& factory, const wchar_t* actionName, uint32_t result) {
  const std::string name = ElementNameOf(actionName);
  return !name.empty() && factory.FailurePolicyOf(name.c_str()).Excuses(result);
}

// What a program ended or started was is not ours to turn back; the log
// says so for each such step.
void NoteStepWithoutUndo(COxRollbackJournal* journal, const wchar_t* actionName) {
  const std::string name = ElementNameOf(actionName);
  OxUndoEntry entry;
  entry.kind = OxUndoKind::kNote;
  if (name == OX_ELEMENT_KILL_PROCESS) {
    entry.path = L"an ended program is not started again";
  } else if (name == OX_ELEMENT_START_PROCESS) {
    entry.path = L"a started program is not ended (unless the undo of its file must end it)";
  } else {
    return;
  }
  journal->Record(entry);
}

// A step that left files for the restart: its operations come out of the
// platform's list again on an undo.
void NoteAddedRestartOperations(COxRollbackJournal* journal, const OxPendingRenames& before) {
  for (const auto& pair : OxAddedPendingRenames(before, OxReadPendingRenames())) {
    OxUndoEntry entry;
    entry.kind = OxUndoKind::kPendingRename;
    entry.path = pair.first;
    entry.other = pair.second;
    journal->Record(entry);
  }
}

HWND DialogOf(IOxData* store) {
  if (!store) return nullptr;
  uint32_t value = 0;
  uint32_t length = sizeof(value);
  if (store->Get(OX_DATA_TAG_DIALOG, &value, &length) != OX_OK || length != sizeof(value)) {
    return nullptr;
  }
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
}

// What every report of a step carries; the caller adds its outcome.
OxActionEvent StepEvent(const wchar_t* listName, const wchar_t* actionName, uint32_t index, uint32_t total) {
  OxActionEvent event = {};
  event.listName = listName;
  event.actionName = actionName;
  event.description = L"";
  event.index = index;
  event.total = total;
  return event;
}

}  // namespace

bool COxSetupExec::ProgressGoesOn(IOxData* store, const COxSetupStatus& status, const wchar_t* listName,
                                  uint32_t index, bool leftForRestart) {
  OxActionEvent event = StepEvent(listName, status.actionName.Wide(), index, status.total);
  event.description = status.description.Wide();
  event.executed = status.executed;
  event.result = status.result;
  event.percent = ProgressPercent(status.done, status.total);

  bool goOn = true;
  if (cancel_.load()) {
    goOn = false;
  } else {
    if (!DialogOf(store)) {
      Tell(L"Ptr is NULL", status.actionName.Wide());
    } else if (observer_) {
      observer_->OnProgress(event.percent);
    }
    // Without a dialog the progress has nowhere to go, but a failure still
    // stops the run: passing it would report a broken install as success.
    if (status.result != OX_OK) goOn = FailureExcused(*factory_, status.actionName.Wide(), status.result);
  }
  event.excused = goOn && status.result != OX_OK;
  event.leftForRestart = leftForRestart;
  // The record was cleared before this step's Execute: what it holds is this
  // step's. The log gets the failed call too; the wizard's face the step's
  // own words.
  wchar_t failure[1024] = L"";
  wchar_t logged[2048] = L"";
  OxFailureContext context;
  if (event.executed && status.result != OX_OK && OxLastFailure(&context)) {
    if (context.what[0]) OxFormatFailure(context, failure, 1024);
    OxFormatFailureForLog(context, status.result, logged, 2048);
  }
  event.failure = logged;
  if (!goOn && status.result != OX_OK && !cancel_.load()) {
    RememberFailure(status.actionName.Wide(), status.description.Wide(), status.result, failure);
  }
  if (observer_) observer_->OnAction(event);
  return goOn;
}

void COxSetupExec::RememberFailure(const wchar_t* actionName, const wchar_t* description, uint32_t result,
                                   const wchar_t* failure) {
  impl_->failedStep = description && *description ? description : actionName;
  if (failure && *failure) {
    impl_->failureReason = failure;
    return;
  }
  wchar_t text[512];
  if (result == COxSetupStatus::kNoAction) {
    impl_->failureReason = L"an element the engine knows no action for";
  } else if (OxSystemMessage(result, text, 512)) {
    impl_->failureReason = text;
  } else {
    const char* name = OxResultCodeName(result);
    OxFormatW(text, 512, L"0x%08X%hs%hs", result, name ? L" " : L"", name ? name : "");
    impl_->failureReason = text;
  }
}

std::wstring COxSetupExec::FailureSummary() const {
  if (impl_->failedStep.empty()) return std::wstring();
  std::wstring summary = impl_->failedStep + L"\r\n" + impl_->failureReason;
  if (!impl_->logPath.empty()) summary += L"\r\n" + impl_->logPath;
  return summary;
}

void COxSetupExec::Tell(const wchar_t* text, const wchar_t* caption) {
  const bool shown = !MessagesSuppressed();
  if (observer_) observer_->OnMessage(text, shown);
  if (shown) {
    platform_->ShowMessage(text, caption, MB_ICONERROR);
    impl_->userTold = true;
  }
}

bool COxSetupExec::UserWasTold() const { return impl_->userTold; }

uint32_t COxSetupExec::ExecuteStep(IOxAction* action, bool* leftForRestart) {
  // The record's flag holds for the whole run; cleared around one Execute it
  // tells whether this step left a file for the restart.
  const bool before = setupInfo_->rebootRequired;
  setupInfo_->rebootRequired = false;
  OxClearFailure();
  const uint32_t result = action->Execute(setupInfo_.get());
  *leftForRestart = setupInfo_->rebootRequired;
  if (!*leftForRestart) setupInfo_->rebootRequired = before;
  return result;
}

// A silent run has nobody to answer a message box: the exit status and the
// observer carry the outcome.
bool COxSetupExec::MessagesSuppressed() const { return IsSilentRun(); }

uint32_t COxSetupExec::RunMainList(IOxData* store) {
  uint32_t rc = RunMainListSteps(store);
  const bool cancelled = cancel_.load();
  // Only a list that ran to its end leaves the records (or removes them):
  // detection must never find a product whose install failed half-way. They
  // are written before the journal ends, so a failure to write them is undone
  // like a failed step.
  if (rc == OX_OK && !cancelled) rc = UpdateInstallRecords();
  // Undone before the outcome is shown, and before the icons are refreshed:
  // the shortcuts the undo removed must not stay on the screen.
  if (impl_->journal) EndJournal(rc != OX_OK || cancelled, MainListName(setupInfo_->runMode));
  RefreshShellIcons();
  lastResult_ = rc;
  if (cancelled) outcome_.cancelled = true;
  mainListEnded_.store(true);
  if (rc != OX_OK) outcome_.failed = true;
  if (rc == OX_OK && !cancelled) {
    outcome_.mainListSucceeded = true;
    if (setupInfo_->runMode == OX_MODE_UNINSTALL) uninstallListRan_ = true;
  }
  if (observer_) {
    const wchar_t* name = MainListName(setupInfo_->runMode);
    observer_->OnListEnd(name ? name : L"", rc);
  }
  return rc;
}

uint32_t COxSetupExec::RunMainListSteps(IOxData* store) {
  if (!platform_->IsAdministrator()) {
    COxText text;
    COxText caption;
    if (script_->GetValue("IDS_NEED_ADMIN", &text) != OX_OK) text.AssignWide(kNeedAdminText);
    if (script_->GetValue("ProductName", &caption) != OX_OK) caption.AssignWide(kNeedAdminCaption);
    Tell(text.Wide(), caption.Wide());
    return OX_E_FAIL;
  }

  std::unique_ptr<COxXmlConfigItem> descriptions(script_->FindItem(nullptr, "ActionDescString"));
  if (!descriptions) return OX_E_NOT_FOUND;
  const wchar_t* listName = MainListName(setupInfo_->runMode);
  if (!listName) return OX_E_NOT_FOUND;
  std::unique_ptr<COxXmlConfigItem> list(script_->FindItem(Narrow(listName).c_str(), "Action"));
  if (!list) return OX_E_NOT_FOUND;

  COxSetupStatus status;
  status.total = list->ChildCount();
  status.done = 0;
  if (observer_) observer_->OnListStart(listName, status.total);
  const uint32_t journalled = StartJournal(list.get(), listName);
  if (journalled != OX_OK) return journalled;
  COxRollbackJournal* journal = impl_->journal.get();
  // The steps and the helpers they call write to the journal through this.
  ScopedActiveUndoRecorder recorder(journal);

  for (uint32_t index = 0; index < status.total; ++index) {
    list->SetCursor(index);
    if (cancel_.load()) return OX_OK;
    COxXmlConfigItem* element = list->Child(index);
    status.actionName.Clear();
    status.description.Clear();
    if (element) element->GetName(&status.actionName);

    std::unique_ptr<IOxAction> action(element ? factory_->CreateAction(element) : nullptr);
    if (!action) {
      status.executed = false;
      status.result = COxSetupStatus::kNoAction;
      ProgressGoesOn(store, status, listName, index);
      return OX_E_NOT_FOUND;
    }

    status.executed = false;
    status.result = OX_OK;
    const uint32_t described = action->Describe(descriptions.get(), setupInfo_.get(), &status.description);
    if (described != OX_OK) {
      // The step never ran: a missing attribute or template stops the list,
      // whatever the action's failures are excused with.
      RememberFailure(status.actionName.Wide(), L"", described, L"");
      if (observer_) {
        OxActionEvent event = StepEvent(listName, status.actionName.Wide(), index, status.total);
        event.result = described;
        event.percent = ProgressPercent(status.done, status.total);
        observer_->OnAction(event);
      }
      return described;
    }
    if (!ProgressGoesOn(store, status, listName, index)) return OX_E_ACTION_STOPPED;

    bool leftForRestart = false;
    OxPendingRenames restartBefore;
    if (journal) {
      journal->BeginStep(index, status.total, status.actionName.Wide());
      NoteStepWithoutUndo(journal, status.actionName.Wide());
      restartBefore = OxReadPendingRenames();
    }
    const uint32_t result = ExecuteStep(action.get(), &leftForRestart);
    if (journal) NoteAddedRestartOperations(journal, restartBefore);
    status.done += 1;
    status.result = result;
    status.executed = true;
    if (!ProgressGoesOn(store, status, listName, index, leftForRestart)) return OX_E_ACTION_STOPPED;
  }
  return OX_OK;
}

uint32_t COxSetupExec::RunFinishList() {
  if (outcome_.rolledBack) {
    // Nothing was installed that a finishing list could finish.
    Report(L"the finishing list does not run: the install was undone");
    return OX_E_ACTION_STOPPED;
  }
  bool listFound = false;
  bool cutByCancel = false;
  const uint32_t rc = RunFinishListSteps(&listFound, &cutByCancel);
  // A script without a finishing list has nothing to finish: the list
  // answers OX_E_NOT_FOUND, but the run's result stays that of its main list.
  if (rc != OX_OK && listFound) {
    lastResult_ = rc;
    outcome_.failed = true;
  }
  if (cutByCancel) outcome_.cancelled = true;
  if (observer_) {
    const wchar_t* name = FinishListName(setupInfo_->runMode);
    observer_->OnListEnd(name ? name : L"", rc);
  }
  return rc;
}

uint32_t COxSetupExec::RunFinishListSteps(bool* listFound, bool* cutByCancel) {
  const wchar_t* listName = FinishListName(setupInfo_->runMode);
  if (!listName) return OX_E_NOT_FOUND;
  std::unique_ptr<COxXmlConfigItem> list(script_->FindItem(Narrow(listName).c_str(), "Action"));
  if (!list) return OX_E_NOT_FOUND;
  *listFound = true;
  const uint32_t total = list->ChildCount();
  if (observer_) observer_->OnListStart(listName, total);

  for (uint32_t index = 0; index < total; ++index) {
    list->SetCursor(index);
    if (cancel_.load()) {
      *cutByCancel = true;
      return OX_OK;
    }
    COxXmlConfigItem* element = list->Child(index);
    COxText name;
    if (element) element->GetName(&name);
    std::unique_ptr<IOxAction> action(element ? factory_->CreateAction(element) : nullptr);
    bool leftForRestart = false;
    const uint32_t result = action ? ExecuteStep(action.get(), &leftForRestart) : COxSetupStatus::kNoAction;
    if (observer_) {
      OxActionEvent event = StepEvent(listName, name.Wide(), index, total);
      event.executed = action != nullptr;
      event.result = result;
      event.excused = !action;  // an unknown element is skipped here
      event.leftForRestart = leftForRestart;
      event.percent = 100;
      observer_->OnAction(event);
    }
    if (action && result != OX_OK) return result;
  }
  return OX_OK;
}

void COxSetupExec::RefreshShellIcons() {
  // The system's own icon cache tool lives in the native system folder.
  ScopedRedirectionOff redirection;
  wchar_t tool[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(tool, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  if (!OxStrCatW(tool, MAX_PATH, L"\\ie4uinit.exe")) return;
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = tool;
  info.lpParameters = L"-show";
  info.nShow = SW_HIDE;
  if (!ShellExecuteExW(&info)) return;  // absent on some systems: nothing to refresh
  if (info.hProcess) {
    WaitForSingleObject(info.hProcess, INFINITE);
    CloseHandle(info.hProcess);
  }
}
