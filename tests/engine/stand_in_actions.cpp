#include "tests/engine/stand_in_actions.h"

#include "actions/action_registry.h"
#include "core/result_codes.h"
#include "engine/ox_setup_exec.h"
#include "script/ox_action.h"
#include "script/ox_setup_info.h"
#include "script/ox_text.h"
#include "script/ox_xml_config_item.h"

namespace standin {
namespace {

COxSetupExec* g_driver = nullptr;

class StandInAction : public IOxAction {
 public:
  StandInAction() { ++Alive(); }
  ~StandInAction() override { --Alive(); }

  uint32_t LoadAttributes(int32_t) override { return item_ ? OX_OK : OX_E_INVALID_ARG; }

  uint32_t Describe(COxXmlConfigItem* descriptions, COxSetupInfo*, COxText* text) override {
    if (!item_ || !descriptions) return OX_E_INVALID_ARG;
    COxXmlConfigItem* tmpl = descriptions->FindChild(item_->NameBytes());
    if (!tmpl) return OX_E_NO_DESCRIPTION;
    return tmpl->GetText(text);
  }

  uint32_t Execute(COxSetupInfo* setup) override {
    if (!item_) return OX_E_INVALID_ARG;
    COxText id;
    item_->GetAttribute("id", &id);
    Executed().push_back(id.Ansi());
    if (item_->GetAttributeBool("reboot", false)) setup->rebootRequired = true;
    if (item_->GetAttributeBool("cancel", false) && g_driver) g_driver->RequestCancel();
    return item_->GetAttributeUInt("result");
  }
};

IOxAction* MakeStandIn() { return new StandInAction(); }

}  // namespace

IOxActionFactory* NewFactory() {
  // The real kinds' names and failure policies, with stand-ins to make.
  static OxActionCreatorEntry table[OX_BUILTIN_ACTION_COUNT + 1] = {};
  const OxActionCreatorEntry* builtin = OxBuiltinActionCreators();
  for (uint32_t i = 0; i < OX_BUILTIN_ACTION_COUNT; ++i) {
    table[i] = {builtin[i].elementName, &MakeStandIn, builtin[i].failure};
  }
  table[OX_BUILTIN_ACTION_COUNT] = {nullptr, nullptr};
  return new COxActionFactory(table);
}

std::vector<std::string>& Executed() {
  static std::vector<std::string> executed;
  return executed;
}

int& Alive() {
  static int alive = 0;
  return alive;
}

void SetDriver(COxSetupExec* driver) { g_driver = driver; }

void Reset() {
  Executed().clear();
  Alive() = 0;
  g_driver = nullptr;
}

}  // namespace standin
