#include "actions/ox_app_task.h"

#include <windows.h>
#include <mstask.h>

#include "actions/ox_com.h"
#include "support/ox_failure_context.h"

namespace {

const CLSID kTaskSchedulerClsid = {
    0x148BD52A, 0xA2AB, 0x11CE, {0xB1, 0x1F, 0x00, 0xAA, 0x00, 0x53, 0x05, 0x03}};
const IID kTaskSchedulerIid = {0x148BD527, 0xA2AB, 0x11CE, {0xB1, 0x1F, 0x00, 0xAA, 0x00, 0x53, 0x05, 0x03}};
const CLSID kTaskClsid = {0x148BD520, 0xA2AB, 0x11CE, {0xB1, 0x1F, 0x00, 0xAA, 0x00, 0x53, 0x05, 0x03}};
const IID kTaskIid = {0x148BD524, 0xA2AB, 0x11CE, {0xB1, 0x1F, 0x00, 0xAA, 0x00, 0x53, 0x05, 0x03}};
const IID kScheduledWorkItemIid = {
    0xA6B952F0, 0xA4B1, 0x11D0, {0x99, 0x7D, 0x00, 0xAA, 0x00, 0x68, 0x87, 0xEC}};
const IID kPersistFileIid = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

const HRESULT kNoSuchTask = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
const HRESULT kSharingViolation = HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);

// A failed call of the scheduler is noted with the task's name.
HRESULT Noted(const wchar_t* call, const wchar_t* name, HRESULT hr) {
  if (FAILED(hr)) OxNoteFailedCall(call, name, static_cast<uint32_t>(hr));
  return hr;
}

// A job file that was just saved may be open for a moment while the scheduler
// service reads it; a delete then meets a sharing violation.
HRESULT DeleteTask(ITaskScheduler* scheduler, const wchar_t* name) {
  HRESULT hr = scheduler->Delete(name);
  for (int attempt = 0; hr == kSharingViolation && attempt < 10; ++attempt) {
    Sleep(30);
    hr = scheduler->Delete(name);
  }
  return Noted(L"ITaskScheduler::Delete", name, hr);
}

// The flags live on IScheduledWorkItem, which ITask derives from; where the
// task object does not answer the query for it (Wine), the same methods are
// called through ITask.
HRESULT AddRunOnlyIfLoggedOn(ITask* task) {
  OxComPtr<IScheduledWorkItem> item;
  IScheduledWorkItem* target = task;
  if (SUCCEEDED(task->QueryInterface(kScheduledWorkItemIid, item.ReceiveVoid())) && item.Get() != nullptr) {
    target = item.Get();
  }
  DWORD flags = 0;
  HRESULT hr = target->GetFlags(&flags);
  if (FAILED(hr)) return hr;
  return target->SetFlags(flags | TASK_FLAG_RUN_ONLY_IF_LOGGED_ON);
}

// Every day from today (the local date, like the start time) at 00:01,
// repeated every intervalMinutes for the whole day.
HRESULT SetRepeatingTrigger(ITask* task, int32_t intervalMinutes) {
  WORD index = 0;
  OxComPtr<ITaskTrigger> trigger;
  HRESULT hr = task->CreateTrigger(&index, trigger.Receive());
  if (FAILED(hr)) return hr;
  if (trigger.Get() == nullptr) return E_POINTER;
  SYSTEMTIME today;
  GetLocalTime(&today);
  TASK_TRIGGER record = {};
  record.cbTriggerSize = sizeof(record);
  record.wBeginYear = today.wYear;
  record.wBeginMonth = today.wMonth;
  record.wBeginDay = today.wDay;
  record.wStartHour = 0;
  record.wStartMinute = 1;
  record.MinutesDuration = 1440;
  record.MinutesInterval = static_cast<DWORD>(intervalMinutes);
  record.TriggerType = TASK_TIME_TRIGGER_DAILY;
  record.Type.Daily.DaysInterval = 1;
  return trigger->SetTrigger(&record);
}

HRESULT SaveTask(ITask* task) {
  OxComPtr<IPersistFile> file;
  HRESULT hr = task->QueryInterface(kPersistFileIid, file.ReceiveVoid());
  if (FAILED(hr)) return hr;
  if (file.Get() == nullptr) return E_NOINTERFACE;
  hr = file->Save(nullptr, TRUE);
  if (FAILED(hr)) return hr;
  hr = file->SaveCompleted(nullptr);
  // Wine answers E_NOTIMPL here after a successful save: the job is saved.
  return hr == E_NOTIMPL ? S_OK : hr;
}

HRESULT CreateTask(ITaskScheduler* scheduler, const wchar_t* name, const wchar_t* program,
                   const wchar_t* arguments, const wchar_t* comment, int32_t intervalMinutes) {
  HRESULT hr = DeleteTask(scheduler, name);
  if (FAILED(hr) && hr != kNoSuchTask) return hr;
  OxComPtr<ITask> task;
  hr = Noted(L"ITaskScheduler::NewWorkItem", name,
             scheduler->NewWorkItem(name, kTaskClsid, kTaskIid, task.ReceiveUnknown()));
  if (FAILED(hr)) return hr;
  if (task.Get() == nullptr) return E_POINTER;
  // Each part of the definition is checked before the save: a job saved
  // without its program, account or flag would be reported as created.
  hr = AddRunOnlyIfLoggedOn(task.Get());
  if (FAILED(hr)) return hr;
  // The program is kept as written, quotes included.
  if (FAILED(hr = task->SetApplicationName(program))) return hr;
  if (FAILED(hr = task->SetParameters(arguments))) return hr;
  // No password: with run-only-if-logged-on the job runs in the user's session.
  // An empty account name would mean the local system account, so a name
  // that cannot be read ends the create instead.
  wchar_t user[260] = {};
  DWORD userLength = 260;
  if (!GetUserNameW(user, &userLength) || user[0] == L'\0') {
    DWORD error = GetLastError();
    return Noted(L"GetUserNameW", name, error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL);
  }
  if (FAILED(hr = Noted(L"ITask::SetAccountInformation", user, task->SetAccountInformation(user, nullptr))))
    return hr;
  if (FAILED(hr = task->SetComment(comment))) return hr;
  hr = SetRepeatingTrigger(task.Get(), intervalMinutes);
  if (FAILED(hr)) return hr;
  return Noted(L"IPersistFile::Save", name, SaveTask(task.Get()));
}

HRESULT ActivateTask(ITaskScheduler* scheduler, const wchar_t* name, OxComPtr<ITask>* task) {
  HRESULT hr =
      Noted(L"ITaskScheduler::Activate", name, scheduler->Activate(name, kTaskIid, task->ReceiveUnknown()));
  if (SUCCEEDED(hr) && task->Get() == nullptr) return E_POINTER;
  return hr;
}

HRESULT RunTask(ITaskScheduler* scheduler, const wchar_t* name) {
  OxComPtr<ITask> task;
  HRESULT hr = ActivateTask(scheduler, name, &task);
  if (FAILED(hr)) return hr;
  return Noted(L"ITask::Run", name, task->Run());
}

HRESULT EndTask(ITaskScheduler* scheduler, const wchar_t* name) {
  OxComPtr<ITask> task;
  HRESULT hr = ActivateTask(scheduler, name, &task);
  if (FAILED(hr)) return hr;
  HRESULT status = S_OK;
  hr = task->GetStatus(&status);
  if (FAILED(hr)) return hr;
  // A task that is not running is left alone.
  if (status != SCHED_S_TASK_RUNNING) return S_OK;
  return Noted(L"ITask::Terminate", name, task->Terminate());
}

HRESULT Schedule(const wchar_t* name, const wchar_t* program, const wchar_t* arguments,
                 const wchar_t* comment, int32_t intervalMinutes, int32_t operation) {
  OxComPtr<ITaskScheduler> scheduler;
  HRESULT hr = Noted(L"CoCreateInstance", L"the task scheduler",
                     CoCreateInstance(kTaskSchedulerClsid, nullptr, CLSCTX_INPROC_SERVER, kTaskSchedulerIid,
                                      scheduler.ReceiveVoid()));
  if (FAILED(hr)) return hr;
  if (scheduler.Get() == nullptr) return E_POINTER;
  switch (operation) {
    case OX_TASK_DELETE:
      hr = DeleteTask(scheduler.Get(), name);
      return hr == kNoSuchTask ? S_OK : hr;
    case OX_TASK_RUN:
      return RunTask(scheduler.Get(), name);
    case OX_TASK_END:
      return EndTask(scheduler.Get(), name);
    default:
      return CreateTask(scheduler.Get(), name, program, arguments, comment, intervalMinutes);
  }
}

bool IsEmpty(const wchar_t* text) { return text == nullptr || text[0] == L'\0'; }

}  // namespace

uint32_t OxScheduleAppTask(const wchar_t* name, const wchar_t* program, const wchar_t* arguments,
                           const wchar_t* comment, int32_t intervalMinutes, int32_t operation) {
  if (IsEmpty(name)) return 0;
  const bool create = operation != OX_TASK_DELETE && operation != OX_TASK_RUN && operation != OX_TASK_END;
  if (create && (IsEmpty(program) || intervalMinutes == 0)) return 0;
  // The thread's COM state is the caller's; it ends as it began.
  OxScopedComApartment com;
  if (!com.Usable()) return static_cast<uint32_t>(com.Result());
  HRESULT hr = Schedule(name, program, arguments ? arguments : L"", comment ? comment : L"", intervalMinutes,
                        operation);
  return SUCCEEDED(hr) ? 0 : static_cast<uint32_t>(hr);
}
