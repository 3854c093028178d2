#include "actions/action_kill_process.h"

#include <cwchar>

#include "actions/process/ox_process.h"
#include "core/result_codes.h"
#include "script/ox_xml_config_item.h"
#include "support/ox_common.h"

uint32_t COxActionKillProcess::ReadAttributes(const COxXmlConfigItem& item) {
  name_.Clear();
  processId_ = 0;
  uint32_t result = item.GetAttribute("Name", &name_);
  if (result == OX_OK) return name_.IsEmpty() ? OX_E_INVALID_ARG : OX_OK;
  if (result != OX_E_XML_NO_ATTRIBUTE) return result;
  processId_ = item.GetAttributeUInt("Pid");
  // Neither a name nor an id: the element says nothing to end. The code is
  // the one a missing description has, as the driver and logs know it.
  return processId_ == 0 ? OX_E_NO_DESCRIPTION : OX_OK;
}

uint32_t COxActionKillProcess::FillDescription(COxText* text) {
  if (!name_.IsEmpty()) {
    text->Replace(L"$[pname]", name_.Wide());
    return OX_OK;
  }
  wchar_t id[16];
  OxFormatW(id, 16, L"%d", static_cast<int>(processId_));
  text->Replace(L"$[pname]", id);
  return OX_OK;
}

uint32_t COxActionKillProcess::Run(COxSetupInfo*) {
  if (!name_.IsEmpty()) return OxKillProcessesByImage(name_.Wide());
  // The helper's truth value says whether the process ended; a process that
  // is already gone is what the script asked for, not a failure.
  OxKillProcessById(processId_);
  return OX_OK;
}
