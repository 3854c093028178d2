// Builds actions the way the driver does, from a script element, and the
// platform facts the action tests compare against.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "script/ox_action.h"
#include "script/ox_setup_info.h"
#include "script/ox_text.h"
#include "script/ox_xml.h"
#include "script/ox_xml_config_item.h"

namespace oxtest {

// One element written out as XML text: Element(L"File").Attr(L"Src", path).
class Element {
 public:
  explicit Element(const wchar_t* tag) : tag_(tag) {}
  Element& Attr(const wchar_t* name, const std::wstring& value) {
    attributes_.emplace_back(name, value);
    return *this;
  }
  Element& Child(const std::wstring& xml) {
    children_ += xml;
    return *this;
  }
  std::wstring Xml() const;

 private:
  std::wstring tag_;
  std::vector<std::pair<std::wstring, std::wstring>> attributes_;
  std::wstring children_;
};

// A parsed UTF-8 snippet whose root element is the item of an action, as the
// expanded script would hand it to the factory. Language code 1 (en_us).
class ScriptElement {
 public:
  explicit ScriptElement(const std::wstring& xml, uint32_t languageCode = 1);
  ~ScriptElement();
  ScriptElement(const ScriptElement&) = delete;
  ScriptElement& operator=(const ScriptElement&) = delete;
  COxXmlConfigItem* Item() const { return item_.get(); }

 private:
  OxXmlNode* document_ = nullptr;
  std::unique_ptr<COxXmlConfigItem> item_;
};

// An action made by the factory from the engine's built-in table, with the
// description templates of tests/fixtures/actions/descriptions.xml and a
// setup record of its own.
class ActionRun {
 public:
  explicit ActionRun(const Element& element);
  ~ActionRun();
  ActionRun(const ActionRun&) = delete;
  ActionRun& operator=(const ActionRun&) = delete;

  bool Made() const { return action_ != nullptr; }
  IOxAction* Action() const { return action_; }
  uint32_t Load() { return action_ ? action_->LoadAttributes(1) : 0xFFFFFFFFu; }
  uint32_t Execute() { return action_ ? action_->Execute(&setup_) : 0xFFFFFFFFu; }
  // The filled-in template; on failure the code, written as "error 0x...".
  std::wstring Describe();
  COxSetupInfo& Setup() { return setup_; }

 private:
  ScriptElement element_;
  IOxAction* action_ = nullptr;
  COxSetupInfo setup_;
};

// Executes the element once; answers the result code (0xFFFFFFFF when the
// factory made nothing).
uint32_t ExecuteElement(const Element& element, bool* rebootRequired = nullptr);

std::wstring Hex(uint32_t code);
std::wstring Lower(std::wstring text);
// The folder Windows runs from (C:\windows), no trailing backslash.
std::wstring WindowsDir();
// A name no other test run uses: prefix, process id and a counter.
std::wstring UniqueName(const wchar_t* prefix);

// The view bit a 32-bit test process needs to look into one registry view.
REGSAM ViewBit(bool view64);
// Writes a REG_SZ value below HKLM in one view, making the key.
void SetText(bool view64, const std::wstring& subKey, const wchar_t* name, const wchar_t* text);

// A key of the test's own, HKLM\SOFTWARE\OxActionsTest\<prefix>_..., removed
// from both views when the object goes.
class TestKey {
 public:
  explicit TestKey(const wchar_t* prefix = L"reg");
  ~TestKey();
  TestKey(const TestKey&) = delete;
  TestKey& operator=(const TestKey&) = delete;
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring name_;
  std::wstring path_;
};

}  // namespace oxtest
