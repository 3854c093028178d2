#include "actions/action_delete_file.h"

#include "actions/fs/ox_fs.h"
#include "engine/ox_setup_info.h"
#include "engine/result_codes.h"
#include "script/ox_xml_config_item.h"

uint32_t COxActionDeleteFile::ReadAttributes(const COxXmlConfigItem& item) {
  uint32_t result = ReadRequiredText(item, "Src", &path_);
  if (result != OX_OK) return result;
  unregister_ = item.GetAttributeBool("Unregister", 0);
  return OX_OK;
}

uint32_t COxActionDeleteFile::FillDescription(COxText* text) {
  text->Replace(L"$[src]", path_.Wide());
  if (unregister_) text->AppendWide(L" UnRegister=\"True\"", text->CodePage());
  return OX_OK;
}

uint32_t COxActionDeleteFile::Run(COxSetupInfo* setup) {
  int rebootRequired = 0;
  uint32_t result = OxDeleteFileOrDefer(path_.Wide(), &rebootRequired);
  if (rebootRequired && setup) setup->rebootRequired = 1;
  return result;
}
