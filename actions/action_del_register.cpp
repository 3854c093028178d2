#include "actions/action_del_register.h"

#include "actions/action_add_register.h"
#include "actions/registry/ox_registry.h"
#include "actions/undo/ox_undo_registry.h"
#include "core/result_codes.h"
#include "script/ox_xml_config_item.h"
#include "support/ox_failure_context.h"

uint32_t COxActionDelRegister::ReadAttributes(const COxXmlConfigItem& item) {
  uint32_t result = ReadRequiredText(item, "Root", &rootName_);
  if (result != OX_OK) return result;
  result = ReadRequiredText(item, "SubKey", &subKey_);
  if (result != OX_OK) return result;
  ReadOptionalText(item, "ValueName", &valueName_);
  view64_ = item.GetAttributeBool("Key64", false);
  return OX_OK;
}

uint32_t COxActionDelRegister::FillDescription(COxText* text) {
  OxReplaceRegistryPath(text, rootName_, subKey_, valueName_);
  text->AppendWide(view64_ ? L" m_b64Key=true" : L" m_b64Key=false", text->CodePage());
  return OX_OK;
}

uint32_t COxActionDelRegister::Run(COxSetupInfo*) {
  const uint32_t result = Delete();
  if (result != OX_OK) {
    OxNoteRegistryFailure(
        valueName_.IsEmpty() ? L"deleting the registry key" : L"deleting the registry value", rootName_,
        subKey_, valueName_, result);
  }
  return result;
}

uint32_t COxActionDelRegister::Delete() {
  HKEY root = OxRegistryRootFromName(rootName_.Wide());
  if (!root) return OX_E_INVALID_ARG;
  OxRegLocation location = {root, subKey_.Wide(), valueName_.Wide(), view64_};
  if (!valueName_.IsEmpty()) {
    OxUndoNoteRegValue(root, subKey_.Wide(), valueName_.Wide(), view64_);
    return OxRegDeleteValue(&location);
  }
  OxUndoNoteRegTree(root, subKey_.Wide(), view64_);
  // The helper refuses a subkey with an empty part ("SOFTWARE\" from an empty
  // variable) instead of deleting the key above it.
  return OxRegDeleteKeyTree(&location);
}
