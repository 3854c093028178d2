// The protocol every action element of a script follows: load the attributes
// from its item, describe the step for the progress display, execute it.
//
// IOxAction is what the driver calls. COxAction carries the part that every
// action shares (the item, the loaded flag, the "os" filter, the template
// lookup) and leaves four small operations to each action class:
//
//   class COxActionFile : public COxAction {
//    protected:
//     const char* ElementName() const override { return "File"; }
//     bool AcceptsOsFilter() const override { return true; }
//     uint32_t ReadAttributes(const COxXmlConfigItem& item) override;  // Dest, Src, ...
//     uint32_t FillDescription(COxText* text) override;  // "$[src]", "$[dest]", notes
//     uint32_t Run(COxSetupInfo* setup) override;        // the step itself
//   };
//
// ReadAttributes runs only through LoadAttributes: at most once unless
// forced, so a retry reuses the values read the first time. Use the
// Read... helpers below for the shared attribute rules.
#pragma once

#include <cstdint>

#include "core/ox_object.h"
#include "core/result_codes.h"
#include "script/ox_text.h"

class COxSetupInfo;
class COxXmlConfigItem;

class IOxAction : public COxObject {
 public:
  // Reads the action's attributes from its item into its fields; force 1
  // reads them again even when they were read already.
  virtual uint32_t LoadAttributes(int32_t force) = 0;
  // Puts the action's localized, filled-in description into *text.
  // descriptions is the script's ActionDescString item.
  virtual uint32_t Describe(COxXmlConfigItem* descriptions, COxSetupInfo* setup, COxText* text) = 0;
  // Performs the step.
  virtual uint32_t Execute(COxSetupInfo* setup) = 0;

  // The factory makes an action first and then puts it on the element's
  // item; the item is not owned and outlives the action.
  void AttachItem(COxXmlConfigItem* item) { item_ = item; }
  COxXmlConfigItem* Item() const { return item_; }

 protected:
  IOxAction() = default;
  explicit IOxAction(COxXmlConfigItem* item) : item_(item) {}

  COxXmlConfigItem* item_ = nullptr;
};

class COxAction : public IOxAction {
 public:
  COxAction() = default;
  explicit COxAction(COxXmlConfigItem* item) : IOxAction(item) {}

  // 1. No item: loaded 0, OX_E_INVALID_ARG.
  // 2. Loaded and force is not 1: 0, nothing read.
  // 3. ReadAttributes, then (when accepted) empties os and reads "os",
  //    ignoring its absence.
  // 4. Loaded is 1 exactly when the answer is 0.
  uint32_t LoadAttributes(int32_t force) override;
  // LoadAttributes(0); the child of descriptions named ElementName()
  // (OX_E_NO_DESCRIPTION when there is none, *text untouched); its localized
  // text; FillDescription. *text is changed only when the answer is 0.
  // OX_E_INVALID_ARG without descriptions or text.
  uint32_t Describe(COxXmlConfigItem* descriptions, COxSetupInfo* setup, COxText* text) override;
  // LoadAttributes(0); the "os" filter ("os64" runs only on a 64-bit
  // system, "os32" only on a 32-bit one, any other non-empty value never;
  // exact comparison): a skipped action answers 0; then Run.
  uint32_t Execute(COxSetupInfo* setup) override;

  bool Loaded() const { return loaded_ != 0; }
  const COxText& Os() const { return os_; }

 protected:
  // The element name of the factory table ("File", "DelRegister", ...); also
  // the template child under ActionDescString.
  virtual const char* ElementName() const = 0;
  // True for the actions that honour the "os" attribute.
  virtual bool AcceptsOsFilter() const { return false; }
  // Reads this action's own attributes in its order, stopping at the first
  // failure; 0 when all required ones were read.
  virtual uint32_t ReadAttributes(const COxXmlConfigItem& item) = 0;
  // Replaces the action's placeholders in the template text and appends its
  // fixed notes. Answers 0 unless something failed.
  virtual uint32_t FillDescription(COxText* text) = 0;
  // The step itself, after the filter let it through.
  virtual uint32_t Run(COxSetupInfo* setup) = 0;

  // A required text attribute: absent gives OX_E_XML_NO_ATTRIBUTE, present
  // but empty OX_E_INVALID_ARG.
  static uint32_t ReadRequiredText(const COxXmlConfigItem& item, const char* name, COxText* value);
  // An optional text attribute: absent keeps *value as it was; 0 either way.
  static uint32_t ReadOptionalText(const COxXmlConfigItem& item, const char* name, COxText* value);

 private:
  bool OsFilterLetsRun() const;

  int32_t loaded_ = 0;
  COxText os_;
};
