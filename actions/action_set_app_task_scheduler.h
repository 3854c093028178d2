// The SetAppTaskScheduler element: creates, deletes, runs or ends one
// scheduled task of the product (ox_app_task.h).
//
//   attribute    required                 meaning
//   Name         yes, a text              the task's name
//   Type         yes, a text              "Create", "Delete", "Run", "End" (exact; any other
//                                         text executes as "Create" but is not checked as one)
//   Param        no; not empty            the program's arguments
//   AppPath      when Type is "Create"    the program, as written (quotes included)
//   Description  no                       the task's comment
//   Interval     when Type is "Create"    minutes between runs; its leading digits are the
//                                         number, so "abc" is 0 and a create then does nothing
//
// Description: "$[name]", then "$[type]"; for "Create" the text
// "[<AppPath> <Param>]" follows directly.
#pragma once

#include <cstdint>

#include "script/ox_action.h"
#include "script/ox_action_kind.h"
#include "script/ox_script_schema.h"
#include "script/ox_text.h"

class COxActionSetAppTaskScheduler : public COxAction {
 public:
  static constexpr OxActionKind kKind = {OX_ELEMENT_SET_APP_TASK_SCHEDULER, OX_FAILURE_EXCUSED};
  COxActionSetAppTaskScheduler() = default;

  int32_t Interval() const { return interval_; }

 protected:
  const char* ElementName() const override { return kKind.elementName; }
  uint32_t ReadAttributes(const COxXmlConfigItem& item) override;
  uint32_t FillDescription(COxText* text) override;
  uint32_t Run(COxSetupInfo* setup) override;

 private:
  bool IsCreate() const;
  int32_t OperationCode() const;

  COxText name_;
  COxText type_;
  COxText parameters_;
  COxText program_;
  COxText comment_;
  int32_t interval_ = 0;
};
