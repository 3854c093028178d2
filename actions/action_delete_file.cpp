#include "actions/action_delete_file.h"

#include <windows.h>

#include "actions/fs/ox_fs.h"
#include "core/result_codes.h"
#include "script/ox_setup_info.h"
#include "script/ox_xml_config_item.h"
#include "support/ox_undo_recorder.h"

uint32_t COxActionDeleteFile::ReadAttributes(const COxXmlConfigItem& item) {
  uint32_t result = ReadRequiredText(item, "Src", &path_);
  if (result != OX_OK) return result;
  unregister_ = item.GetAttributeBool("Unregister", false);
  return OX_OK;
}

uint32_t COxActionDeleteFile::FillDescription(COxText* text) {
  text->Replace(L"$[src]", path_.Wide());
  if (unregister_) text->AppendWide(L" UnRegister=\"True\"", text->CodePage());
  return OX_OK;
}

uint32_t COxActionDeleteFile::Run(COxSetupInfo* setup) {
  // While a rollback is possible the file is only moved aside; one that
  // cannot even be renamed cannot be deleted either, and what the delete
  // leaves for the restart the undo takes back from the restart list.
  const DWORD attributes = GetFileAttributesW(path_.Wide());
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      OxUndoMoveAsideInsteadOfDelete(path_.Wide()))
    return OX_OK;
  bool rebootRequired = false;
  uint32_t result = OxDeleteFileOrDefer(path_.Wide(), &rebootRequired);
  if (rebootRequired && setup) setup->rebootRequired = true;
  return result;
}
