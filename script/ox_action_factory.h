// The action factory: maps an action element's name to the class that
// implements it. The table of creators comes from the layer that holds the
// action classes, so this layer never depends on them.
#pragma once

#include <cstdint>

#include "core/ox_object.h"
#include "script/ox_action_kind.h"
#include "script/ox_script_schema.h"

class IOxAction;
class COxXmlConfigItem;

// Makes a new action on no item (the factory attaches it); null when memory
// runs out.
typedef IOxAction* (*OxActionCreateFn)();
// One creator of a table that ends with {0, 0}, with the failure policy of
// its kind (a failure stops the list unless the entry says otherwise).
struct OxActionCreatorEntry {
  const char* elementName;
  OxActionCreateFn create;
  OxFailurePolicy failure = OX_FAILURE_STOPS;
};

class IOxActionFactory : public COxObject {
 public:
  // A new action, owned by the caller, for the item's element; null for an
  // element without a registered creator, an item without element, or when
  // the action cannot be made.
  virtual IOxAction* CreateAction(COxXmlConfigItem* item) = 0;
  // Whether a failure of the element's action lets its list go on; an
  // element the factory does not know stops it.
  virtual OxFailurePolicy FailurePolicyOf(const char* elementName) const = 0;
};

constexpr uint32_t OX_FACTORY_CAPACITY = 256;
// Longest element name an entry keeps.
constexpr uint32_t OX_FACTORY_NAME_CHARS = 64;

class COxActionFactory : public IOxActionFactory {
 public:
  // Registers the fourteen element names in order, each with the creator and
  // the failure policy that creators (may be null) lists for that name; a
  // name without one is registered without a creator and makes nothing.
  explicit COxActionFactory(const OxActionCreatorEntry* creators);
  ~COxActionFactory() override;

  // Matches the element's tag against the names in registration order,
  // exactly and case-sensitively; the first equal entry decides.
  IOxAction* CreateAction(COxXmlConfigItem* item) override;
  // The policy of the first entry of that name.
  OxFailurePolicy FailurePolicyOf(const char* elementName) const override;

  // Adds an entry after the others. Silently dropped when all entries are in
  // use, or for a null, empty or longer than OX_FACTORY_NAME_CHARS name.
  void Register(const char* elementName, OxActionCreateFn create, OxFailurePolicy failure = OX_FAILURE_STOPS);

  uint32_t EntryCount() const { return count_; }
  // The name of entry index (null past the end) and its creator.
  const char* EntryName(uint32_t index) const;
  OxActionCreateFn EntryCreator(uint32_t index) const;

 private:
  struct Entry {
    char name[OX_FACTORY_NAME_CHARS + 1];
    OxActionCreateFn create;
    OxFailurePolicy failure;
  };
  Entry entries_[OX_FACTORY_CAPACITY];
  uint32_t count_ = 0;
};
