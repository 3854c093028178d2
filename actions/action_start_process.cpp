#include "actions/action_start_process.h"

#include <windows.h>

#include "actions/process/ox_process.h"
#include "core/result_codes.h"
#include "script/ox_xml_config_item.h"
#include "support/ox_common.h"
#include "support/ox_failure_context.h"

uint32_t COxActionStartProcess::ReadAttributes(const COxXmlConfigItem& item) {
  uint32_t result = ReadRequiredText(item, "Src", &program_);
  if (result != OX_OK) return result;
  ReadOptionalText(item, "CmdLine", &commandLine_);
  silent_ = item.GetAttributeBool("Silent", true);
  wait_ = item.GetAttributeBool("Wait", true);
  return OX_OK;
}

uint32_t COxActionStartProcess::FillDescription(COxText* text) {
  text->Replace(L"$[src]", program_.Wide());
  if (!commandLine_.IsEmpty()) {
    text->AppendWide(L" CmdLine=\"", text->CodePage());
    text->AppendWide(commandLine_.Wide(), text->CodePage());
    text->AppendWide(L"\"", text->CodePage());
  }
  wchar_t note[16];
  OxFormatW(note, 16, L" Silent=\"%ls\"", silent_ ? L"true" : L"false");
  text->AppendWide(note, text->CodePage());
  OxFormatW(note, 16, L" Wait=\"%ls\"", wait_ ? L"true" : L"false");
  text->AppendWide(note, text->CodePage());
  return OX_OK;
}

uint32_t COxActionStartProcess::Run(COxSetupInfo*) {
  const uint32_t result = OxRunProgram(program_.Wide(), commandLine_.Wide(), silent_, wait_ ? INFINITE : 0);
  if (result != OX_OK) OxNoteFailure(L"starting the program", program_.Wide(), result);
  return result;
}
