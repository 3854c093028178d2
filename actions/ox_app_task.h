// One legacy scheduled task of the product, through the Task Scheduler 1.0
// interfaces: created to start a program every few minutes around the clock
// while the installing user is logged on, deleted, run, or ended.
#pragma once

#include <cstdint>

enum OxAppTaskOperation : int32_t {
  OX_TASK_CREATE = 0,
  OX_TASK_DELETE = 1,
  OX_TASK_RUN = 2,
  OX_TASK_END = 3,
};

// 0 on success (every non-negative HRESULT), otherwise the failing HRESULT.
// An empty name does nothing; so does a create without a program or with an
// interval of 0. A create replaces a task of the same name; a delete of a
// missing task and an end of a task that is not running succeed.
uint32_t OxScheduleAppTask(const wchar_t* name, const wchar_t* program, const wchar_t* arguments,
                           const wchar_t* comment, int32_t intervalMinutes, int32_t operation);
