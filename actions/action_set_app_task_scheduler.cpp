#include "actions/action_set_app_task_scheduler.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "actions/ox_app_task.h"
#include "core/result_codes.h"
#include "script/ox_xml_config_item.h"
#include "support/ox_undo_recorder.h"

namespace {

// Leading decimal digits; none give 0. Held below the 32-bit limit rather
// than wrapping into a negative interval.
int32_t LeadingNumber(const wchar_t* text) {
  int64_t value = 0;
  for (; *text >= L'0' && *text <= L'9'; ++text) {
    value = value * 10 + (*text - L'0');
    if (value > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

// Absent is accepted unless required; present must not be empty.
uint32_t ReadText(const COxXmlConfigItem& item, const char* name, bool required, COxText* value) {
  uint32_t result = item.GetAttribute(name, value);
  if (result == OX_E_XML_NO_ATTRIBUTE) return required ? result : OX_OK;
  if (result != OX_OK) return result;
  return value->IsEmpty() ? OX_E_INVALID_ARG : OX_OK;
}

}  // namespace

bool COxActionSetAppTaskScheduler::IsCreate() const { return wcscmp(type_.Wide(), L"Create") == 0; }

int32_t COxActionSetAppTaskScheduler::OperationCode() const {
  const wchar_t* type = type_.Wide();
  if (wcscmp(type, L"Delete") == 0) return OX_TASK_DELETE;
  if (wcscmp(type, L"Run") == 0) return OX_TASK_RUN;
  if (wcscmp(type, L"End") == 0) return OX_TASK_END;
  return OX_TASK_CREATE;
}

uint32_t COxActionSetAppTaskScheduler::ReadAttributes(const COxXmlConfigItem& item) {
  uint32_t result = ReadRequiredText(item, "Name", &name_);
  if (result != OX_OK) return result;
  if ((result = ReadRequiredText(item, "Type", &type_)) != OX_OK) return result;
  if ((result = ReadText(item, "Param", false, &parameters_)) != OX_OK) return result;
  if ((result = ReadText(item, "AppPath", IsCreate(), &program_)) != OX_OK) return result;
  item.GetAttribute("Description", &comment_);
  COxText interval;
  if ((result = ReadText(item, "Interval", IsCreate(), &interval)) != OX_OK) return result;
  if (!interval.IsEmpty()) interval_ = LeadingNumber(interval.Wide());
  return OX_OK;
}

uint32_t COxActionSetAppTaskScheduler::FillDescription(COxText* text) {
  text->Replace(L"$[name]", name_.Wide());
  text->Replace(L"$[type]", type_.Wide());
  if (!IsCreate()) return OX_OK;
  COxText command(L"[$[AppPath] $[Param]]");
  command.Replace(L"$[AppPath]", program_.Wide());
  command.Replace(L"$[Param]", parameters_.Wide());
  text->AppendWide(command.Wide(), text->CodePage());
  return OX_OK;
}

// The scheduler keeps each job as "<Windows>\\Tasks\\<name>.job": its bytes
// before the step are what an undo writes back (or its absence, a delete).
static void NoteJobFile(const wchar_t* name) {
  IOxUndoRecorder* recorder = OxActiveUndoRecorder();
  if (!recorder) return;
  wchar_t windows[MAX_PATH] = {};
  const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  OxUndoEntry entry;
  entry.kind = OxUndoKind::kFileContent;
  entry.path = std::wstring(windows) + L"\\Tasks\\" + name + L".job";
  HANDLE file =
      CreateFileW(entry.path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    const DWORD size = GetFileSize(file, nullptr);
    if (size != INVALID_FILE_SIZE) {
      entry.bytes.resize(size);
      DWORD read = 0;
      if (size == 0 || (ReadFile(file, entry.bytes.data(), size, &read, nullptr) && read == size))
        entry.existed = 1;
    }
    CloseHandle(file);
  }
  if (!entry.existed) entry.bytes.clear();
  recorder->Record(entry);
}

uint32_t COxActionSetAppTaskScheduler::Run(COxSetupInfo*) {
  NoteJobFile(name_.Wide());
  return OxScheduleAppTask(name_.Wide(), program_.Wide(), parameters_.Wide(), comment_.Wide(), interval_,
                           OperationCode());
}
