#include "script/ox_action_factory.h"

#include <string.h>

#include "script/ox_action.h"
#include "script/ox_xml_config_item.h"

namespace {

const OxActionCreatorEntry* CreatorFor(const OxActionCreatorEntry* creators, const char* name) {
  if (!creators) return nullptr;
  for (const OxActionCreatorEntry* entry = creators; entry->elementName; ++entry) {
    if (strcmp(entry->elementName, name) == 0) return entry;
  }
  return nullptr;
}

}  // namespace

COxActionFactory::COxActionFactory(const OxActionCreatorEntry* creators) {
  memset(entries_, 0, sizeof(entries_));
  for (const char* name : OX_BUILTIN_ACTION_NAMES) {
    const OxActionCreatorEntry* entry = CreatorFor(creators, name);
    Register(name, entry ? entry->create : nullptr, entry ? entry->failure : OX_FAILURE_STOPS);
  }
}

COxActionFactory::~COxActionFactory() {
  memset(entries_, 0, sizeof(entries_));
  count_ = 0;
}

void COxActionFactory::Register(const char* elementName, OxActionCreateFn create, OxFailurePolicy failure) {
  if (count_ >= OX_FACTORY_CAPACITY || !elementName || !*elementName) return;
  // A cut name would match tags it was never meant for.
  const size_t length = strnlen(elementName, OX_FACTORY_NAME_CHARS + 1);
  if (length > OX_FACTORY_NAME_CHARS) return;
  memcpy(entries_[count_].name, elementName, length);
  entries_[count_].name[length] = 0;
  entries_[count_].create = create;
  entries_[count_].failure = failure;
  ++count_;
}

const char* COxActionFactory::EntryName(uint32_t index) const {
  return index < count_ ? entries_[index].name : nullptr;
}

OxActionCreateFn COxActionFactory::EntryCreator(uint32_t index) const {
  return index < count_ ? entries_[index].create : nullptr;
}

OxFailurePolicy COxActionFactory::FailurePolicyOf(const char* elementName) const {
  if (!elementName) return OX_FAILURE_STOPS;
  for (uint32_t i = 0; i < count_; ++i) {
    if (strcmp(entries_[i].name, elementName) == 0) return entries_[i].failure;
  }
  return OX_FAILURE_STOPS;
}

IOxAction* COxActionFactory::CreateAction(COxXmlConfigItem* item) {
  const char* tag = item ? item->NameBytes() : nullptr;
  if (!tag) return nullptr;
  for (uint32_t i = 0; i < count_; ++i) {
    if (strcmp(entries_[i].name, tag) != 0) continue;
    if (!entries_[i].create) return nullptr;
    IOxAction* action = entries_[i].create();
    if (action) action->AttachItem(item);
    return action;
  }
  return nullptr;
}
