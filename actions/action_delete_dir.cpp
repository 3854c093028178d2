#include "actions/action_delete_dir.h"

#include <windows.h>
#include <shlwapi.h>

#include <string>

#include "actions/fs/ox_fs.h"
#include "core/result_codes.h"
#include "script/ox_setup_info.h"
#include "script/ox_xml_config_item.h"
#include "support/ox_failure_context.h"
#include "support/ox_undo_recorder.h"

uint32_t COxActionDeleteDir::ReadAttributes(const COxXmlConfigItem& item) {
  uint32_t result = ReadRequiredText(item, "Src", &path_);
  if (result != OX_OK) return result;
  onlyIfEmpty_ = item.GetAttributeBool("CheckIsEmpty", true);
  return OX_OK;
}

uint32_t COxActionDeleteDir::FillDescription(COxText* text) {
  text->Replace(L"$[src]", path_.Wide());
  if (onlyIfEmpty_) text->AppendWide(L" CheckIsEmpty=\"True\"", text->CodePage());
  return OX_OK;
}

uint32_t COxActionDeleteDir::Run(COxSetupInfo* setup) {
  // A folder shared with other products is left alone while anything is in
  // it; PathIsDirectoryEmptyW is also false for a missing path or a file.
  if (onlyIfEmpty_ && !PathIsDirectoryEmptyW(path_.Wide())) return OX_OK;
  if (OxActiveUndoRecorder() && OxIsDirectory(path_.Wide()) && !OxIsProtectedFolder(path_.Wide())) {
    // While a rollback is possible the folder is moved aside whole. One that
    // cannot be moved (a file in it is in use) would be deleted only in
    // part, beyond what an undo could put back: the step fails instead.
    std::wstring folder = path_.Wide();
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    if (OxUndoMoveAsideInsteadOfDelete(folder.c_str())) return OX_OK;
    return OxLastErrorOrFail();
  }
  bool rebootRequired = false;
  uint32_t result = OxDeleteDirectoryTree(path_.Wide(), &rebootRequired);
  if (rebootRequired && setup) setup->rebootRequired = true;
  return result;
}
