// SetAppTaskScheduler against the real Task Scheduler 1.0 under Wine. Wine's
// scheduler saves and reads back jobs as Windows does but never starts one
// (Run answers S_OK and nothing runs; triggers never fire) and stores no
// account, so the created task is checked by its read-back and run and end
// by their answers. Every test uses task names of its own and deletes them.
#include <windows.h>
#include <mstask.h>

#include <string>

#include "actions/action_set_app_task_scheduler.h"
#include "actions/ox_app_task.h"
#include "core/result_codes.h"
#include "gtest/gtest.h"
#include "tests/actions/action_test_support.h"
#include "tests/actions/com_state.h"

using oxtest::ActionRun;
using oxtest::Element;

namespace {

const CLSID kTaskSchedulerClsid = {
    0x148BD52A, 0xA2AB, 0x11CE, {0xB1, 0x1F, 0x00, 0xAA, 0x00, 0x53, 0x05, 0x03}};
const IID kTaskSchedulerIid = {0x148BD527, 0xA2AB, 0x11CE, {0xB1, 0x1F, 0x00, 0xAA, 0x00, 0x53, 0x05, 0x03}};
const IID kTaskIid = {0x148BD524, 0xA2AB, 0x11CE, {0xB1, 0x1F, 0x00, 0xAA, 0x00, 0x53, 0x05, 0x03}};
const uint32_t kNoSuchTask = static_cast<uint32_t>(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));

// A task as the scheduler holds it.
struct ReadBack {
  HRESULT found = E_FAIL;
  std::wstring application, parameters, comment;
  DWORD flags = 0;
  WORD triggers = 0;
  TASK_TRIGGER trigger = {};
};

std::wstring Take(LPWSTR text) {
  std::wstring copy = text ? text : L"";
  CoTaskMemFree(text);
  return copy;
}

// A task name of the test's own, deleted when the object goes.
class OwnTask {
 public:
  OwnTask() : name_(oxtest::UniqueName(L"OxTaskTest")) {
    CoInitialize(nullptr);
    CoCreateInstance(kTaskSchedulerClsid, nullptr, CLSCTX_INPROC_SERVER, kTaskSchedulerIid,
                     reinterpret_cast<void**>(&scheduler_));
  }
  ~OwnTask() {
    if (scheduler_) {
      for (int i = 0;
           i < 10 && scheduler_->Delete(name_.c_str()) == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION); ++i) {
        Sleep(30);
      }
      scheduler_->Release();
    }
    CoUninitialize();
  }
  const std::wstring& Name() const { return name_; }
  bool Ready() const { return scheduler_ != nullptr; }

  ReadBack Read() const {
    ReadBack task;
    ITask* item = nullptr;
    task.found = scheduler_->Activate(name_.c_str(), kTaskIid, reinterpret_cast<IUnknown**>(&item));
    if (FAILED(task.found) || item == nullptr) return task;
    LPWSTR text = nullptr;
    if (SUCCEEDED(item->GetApplicationName(&text))) task.application = Take(text);
    if (SUCCEEDED(item->GetParameters(&text))) task.parameters = Take(text);
    if (SUCCEEDED(item->GetComment(&text))) task.comment = Take(text);
    item->GetFlags(&task.flags);
    item->GetTriggerCount(&task.triggers);
    ITaskTrigger* trigger = nullptr;
    if (task.triggers > 0 && SUCCEEDED(item->GetTrigger(0, &trigger)) && trigger) {
      task.trigger.cbTriggerSize = sizeof(task.trigger);
      trigger->GetTrigger(&task.trigger);
      trigger->Release();
    }
    item->Release();
    return task;
  }

 private:
  std::wstring name_;
  ITaskScheduler* scheduler_ = nullptr;
};

Element Create(const std::wstring& name, const wchar_t* program, const wchar_t* interval) {
  return Element(L"SetAppTaskScheduler")
      .Attr(L"Name", name)
      .Attr(L"Type", L"Create")
      .Attr(L"AppPath", program)
      .Attr(L"Interval", interval);
}

Element Operation(const std::wstring& name, const wchar_t* type) {
  return Element(L"SetAppTaskScheduler").Attr(L"Name", name).Attr(L"Type", type);
}

TEST(AppTask, CreateSavesTheWholeDefinition) {
  OwnTask task;
  ASSERT_TRUE(task.Ready());
  SYSTEMTIME before;
  GetLocalTime(&before);
  Element element = Create(task.Name(), L"\"C:\\Program Files\\Ox Test\\helper.exe\"", L"15");
  element.Attr(L"Param", L"/watch --quiet").Attr(L"Description", L"Ox test helper");
  EXPECT_EQ(0u, oxtest::ExecuteElement(element));
  SYSTEMTIME after;
  GetLocalTime(&after);

  ReadBack saved = task.Read();
  ASSERT_EQ(S_OK, saved.found);
  EXPECT_EQ(L"\"C:\\Program Files\\Ox Test\\helper.exe\"", saved.application)
      << "kept as written, quotes included";
  EXPECT_EQ(L"/watch --quiet", saved.parameters);
  EXPECT_EQ(L"Ox test helper", saved.comment);
  EXPECT_NE(0u, saved.flags & TASK_FLAG_RUN_ONLY_IF_LOGGED_ON);
  ASSERT_EQ(1, saved.triggers);
  const TASK_TRIGGER& t = saved.trigger;
  EXPECT_EQ(TASK_TIME_TRIGGER_DAILY, t.TriggerType);
  EXPECT_EQ(1, t.Type.Daily.DaysInterval);
  EXPECT_EQ(0, t.wStartHour);
  EXPECT_EQ(1, t.wStartMinute);
  EXPECT_EQ(1440u, t.MinutesDuration);
  EXPECT_EQ(15u, t.MinutesInterval);
  EXPECT_EQ(0u, t.rgFlags & TASK_TRIGGER_FLAG_HAS_END_DATE);
  // The begin date is the local date, as the start time is local time.
  const bool onBefore =
      t.wBeginYear == before.wYear && t.wBeginMonth == before.wMonth && t.wBeginDay == before.wDay;
  const bool onAfter =
      t.wBeginYear == after.wYear && t.wBeginMonth == after.wMonth && t.wBeginDay == after.wDay;
  EXPECT_TRUE(onBefore || onAfter) << t.wBeginYear << "-" << t.wBeginMonth << "-" << t.wBeginDay;
}

TEST(AppTask, CreatingTwiceLeavesOneTaskWithTheSecondDefinition) {
  OwnTask task;
  ASSERT_TRUE(task.Ready());
  EXPECT_EQ(0u,
            oxtest::ExecuteElement(Create(task.Name(), L"C:\\ox\\first.exe", L"5").Attr(L"Param", L"-one")));
  EXPECT_EQ(0u, oxtest::ExecuteElement(
                    Create(task.Name(), L"C:\\ox\\second.exe", L"1").Attr(L"Description", L"2nd")));
  ReadBack saved = task.Read();
  ASSERT_EQ(S_OK, saved.found);
  EXPECT_EQ(L"C:\\ox\\second.exe", saved.application);
  EXPECT_EQ(L"", saved.parameters);
  EXPECT_EQ(L"2nd", saved.comment);
  EXPECT_EQ(1, saved.triggers);
  EXPECT_EQ(1u, saved.trigger.MinutesInterval);
}

TEST(AppTask, CreatesWithoutAProgramOrIntervalDoNothingAndSucceed) {
  const struct {
    const char* what;
    const wchar_t* type;
    const wchar_t* program;  // null: attribute absent
    const wchar_t* interval;
  } cases[] = {
      {"Interval abc", L"Create", L"C:\\ox\\helper.exe", L"abc"},
      {"Interval 0", L"Create", L"C:\\ox\\helper.exe", L"0"},
      {"Interval -5", L"Create", L"C:\\ox\\helper.exe", L"-5"},
      {"create in lower case, nothing else", L"create", nullptr, nullptr},
      {"an unknown Type", L"Make", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    OwnTask task;
    Element element = Operation(task.Name(), c.type);
    if (c.program) element.Attr(L"AppPath", c.program);
    if (c.interval) element.Attr(L"Interval", c.interval);
    EXPECT_EQ(0u, oxtest::ExecuteElement(element)) << c.what;
    EXPECT_EQ(oxtest::Hex(kNoSuchTask), oxtest::Hex(static_cast<uint32_t>(task.Read().found))) << c.what;
  }
}

TEST(AppTask, DeleteRunAndEnd) {
  OwnTask task;
  ASSERT_TRUE(task.Ready());
  EXPECT_EQ(0u, oxtest::ExecuteElement(Operation(task.Name(), L"Delete")))
      << "a missing task counts as deleted";
  EXPECT_EQ(oxtest::Hex(kNoSuchTask), oxtest::Hex(oxtest::ExecuteElement(Operation(task.Name(), L"Run"))));
  EXPECT_EQ(oxtest::Hex(kNoSuchTask), oxtest::Hex(oxtest::ExecuteElement(Operation(task.Name(), L"End"))));

  ASSERT_EQ(0u, oxtest::ExecuteElement(Create(task.Name(), L"C:\\ox\\helper.exe", L"30")));
  // Not running: left alone (Terminate would answer SCHED_E_TASK_NOT_RUNNING).
  EXPECT_EQ(0u, oxtest::ExecuteElement(Operation(task.Name(), L"End")));
  EXPECT_EQ(0u, oxtest::ExecuteElement(Operation(task.Name(), L"Run")));
  EXPECT_EQ(S_OK, task.Read().found);
  // Straight after the save the scheduler may still hold the job file open.
  EXPECT_EQ(0u, oxtest::ExecuteElement(Operation(task.Name(), L"Delete")));
  EXPECT_EQ(oxtest::Hex(kNoSuchTask), oxtest::Hex(static_cast<uint32_t>(task.Read().found)));
}

TEST(AppTask, DeleteStraightAfterCreateSucceedsEveryTime) {
  for (int i = 0; i < 8; ++i) {
    OwnTask task;
    ASSERT_EQ(0u,
              OxScheduleAppTask(task.Name().c_str(), L"C:\\ox\\helper.exe", L"", L"", 10, OX_TASK_CREATE));
    EXPECT_EQ(0u, OxScheduleAppTask(task.Name().c_str(), L"", L"", L"", 0, OX_TASK_DELETE)) << i;
    EXPECT_EQ(oxtest::Hex(kNoSuchTask), oxtest::Hex(static_cast<uint32_t>(task.Read().found))) << i;
  }
}

TEST(AppTask, EmptyNameDoesNothing) {
  EXPECT_EQ(0u, OxScheduleAppTask(L"", L"C:\\ox\\helper.exe", L"", L"", 10, OX_TASK_CREATE));
  EXPECT_EQ(0u, OxScheduleAppTask(nullptr, nullptr, nullptr, nullptr, 0, OX_TASK_RUN));
}

TEST(AppTask, LoadRules) {
  const struct {
    const char* what;
    Element element;
    uint32_t result;
    int32_t interval;
  } cases[] = {
      {"no Name", Element(L"SetAppTaskScheduler").Attr(L"Type", L"Delete"), OX_E_XML_NO_ATTRIBUTE, 0},
      {"empty Name", Operation(L"", L"Delete"), OX_E_INVALID_ARG, 0},
      {"no Type", Element(L"SetAppTaskScheduler").Attr(L"Name", L"T"), OX_E_XML_NO_ATTRIBUTE, 0},
      {"empty Type", Operation(L"T", L""), OX_E_INVALID_ARG, 0},
      {"empty Param", Operation(L"T", L"Delete").Attr(L"Param", L""), OX_E_INVALID_ARG, 0},
      {"Create without AppPath", Operation(L"T", L"Create").Attr(L"Interval", L"5"), OX_E_XML_NO_ATTRIBUTE,
       0},
      {"empty AppPath on Delete", Operation(L"T", L"Delete").Attr(L"AppPath", L""), OX_E_INVALID_ARG, 0},
      {"Create without Interval", Operation(L"T", L"Create").Attr(L"AppPath", L"a.exe"),
       OX_E_XML_NO_ATTRIBUTE, 0},
      {"empty Interval", Operation(L"T", L"Run").Attr(L"Interval", L""), OX_E_INVALID_ARG, 0},
      {"empty Description", Create(L"T", L"a.exe", L"12abc").Attr(L"Description", L""), OX_OK, 12},
      {"Delete needs nothing else", Operation(L"T", L"Delete"), OX_OK, 0},
      {"a huge Interval stays positive", Create(L"T", L"a.exe", L"99999999999"), OX_OK, INT32_MAX},
  };
  for (const auto& c : cases) {
    ActionRun run(c.element);
    ASSERT_TRUE(run.Made()) << c.what;
    EXPECT_EQ(oxtest::Hex(c.result), oxtest::Hex(run.Load())) << c.what;
    auto* action = dynamic_cast<COxActionSetAppTaskScheduler*>(run.Action());
    ASSERT_NE(nullptr, action);
    if (c.result == OX_OK) {
      EXPECT_EQ(c.interval, action->Interval()) << c.what;
    }
  }
}

TEST(AppTask, Description) {
  oxtest::ScriptElement templates(
      L"<ActionDescString><SetAppTaskScheduler><en_us>Task $[name]: $[type]</en_us></SetAppTaskScheduler>"
      L"</ActionDescString>");
  const struct {
    Element element;
    const wchar_t* text;
  } cases[] = {
      {Create(L"OxHelper", L"\"C:\\ox\\h.exe\"", L"5").Attr(L"Param", L"-q"),
       L"Task OxHelper: Create[\"C:\\ox\\h.exe\" -q]"},
      {Create(L"OxHelper", L"C:\\ox\\h.exe", L"5"), L"Task OxHelper: Create[C:\\ox\\h.exe ]"},
      {Operation(L"OxHelper", L"Delete"), L"Task OxHelper: Delete"},
      {Operation(L"OxHelper", L"create").Attr(L"AppPath", L"a.exe"), L"Task OxHelper: create"},
  };
  for (const auto& c : cases) {
    ActionRun run(c.element);
    COxText text;
    ASSERT_EQ(0u, run.Action()->Describe(templates.Item(), nullptr, &text));
    EXPECT_EQ(std::wstring(c.text), text.Wide());
  }
}

TEST(AppTask, TheThreadsComStateIsAsBefore) {
  using oxtest::ComApartment;
  for (ComApartment before : {ComApartment::kNone, ComApartment::kSingle, ComApartment::kMulti}) {
    const std::wstring name = oxtest::UniqueName(L"OxTaskCom");
    {
      oxtest::ComState state(before);
      EXPECT_EQ(0u, oxtest::ExecuteElement(Operation(name, L"Delete"))) << static_cast<int>(before);
      EXPECT_EQ(before != ComApartment::kNone, state.StillInitialised()) << static_cast<int>(before);
    }
    {
      oxtest::ComState state(before);
      // An early end (no interval) touches no COM at all.
      EXPECT_EQ(0u, oxtest::ExecuteElement(Create(name, L"a.exe", L"0"))) << static_cast<int>(before);
      EXPECT_EQ(before != ComApartment::kNone, state.StillInitialised()) << static_cast<int>(before);
    }
  }
}

}  // namespace
