#include "tests/actions/action_test_support.h"

#include <atomic>
#include <cstdio>
#include <cwctype>

#include "actions/action_registry.h"
#include "script/ox_action_factory.h"
#include "tests/common/ox_test_env.h"

namespace oxtest {

namespace {

std::wstring Escape(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    switch (c) {
      case L'&':
        out += L"&amp;";
        break;
      case L'<':
        out += L"&lt;";
        break;
      case L'>':
        out += L"&gt;";
        break;
      case L'"':
        out += L"&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

OxXmlNode* FirstElement(OxXmlNode* document) {
  uint32_t count = 0;
  if (!document || XmlChildElements(document, nullptr, &count) != OX_OK || count == 0) return nullptr;
  std::vector<OxXmlNode*> all(count);
  if (XmlChildElements(document, all.data(), &count) != OX_OK) return nullptr;
  return all[0];
}

// The description templates every action test uses, parsed once.
class Descriptions {
 public:
  Descriptions() {
    std::string bytes;
    if (!ReadFileBytes(FixturePath(L"actions/descriptions.xml"), &bytes)) return;
    if (XmlParse(bytes.data(), static_cast<uint32_t>(bytes.size()), &document_) != OX_OK) return;
    item_.reset(new COxXmlConfigItem(FirstElement(document_), 0, 1, nullptr));
  }
  COxXmlConfigItem* Item() const { return item_.get(); }

 private:
  OxXmlNode* document_ = nullptr;  // lives as long as the test process
  std::unique_ptr<COxXmlConfigItem> item_;
};

COxXmlConfigItem* DescriptionItem() {
  static Descriptions descriptions;
  return descriptions.Item();
}

IOxActionFactory& Factory() {
  static COxActionFactory factory(OxBuiltinActionCreators());
  return factory;
}

}  // namespace

std::wstring Element::Xml() const {
  std::wstring xml = L"<" + tag_;
  for (const auto& attribute : attributes_)
    xml += L" " + attribute.first + L"=\"" + Escape(attribute.second) + L"\"";
  if (children_.empty()) return xml + L"/>";
  return xml + L">" + children_ + L"</" + tag_ + L">";
}

ScriptElement::ScriptElement(const std::wstring& xml, uint32_t languageCode) {
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + Narrow(xml);
  if (XmlParse(text.data(), static_cast<uint32_t>(text.size()), &document_) != OX_OK) return;
  item_.reset(new COxXmlConfigItem(FirstElement(document_), 0, languageCode, nullptr));
}

ScriptElement::~ScriptElement() {
  item_.reset();
  if (document_) XmlFree(document_);
}

ActionRun::ActionRun(const Element& element) : element_(element.Xml()) {
  if (element_.Item()) action_ = Factory().CreateAction(element_.Item());
}

ActionRun::~ActionRun() { delete action_; }

std::wstring ActionRun::Describe() {
  if (!action_) return L"no action";
  COxText text;
  uint32_t result = action_->Describe(DescriptionItem(), &setup_, &text);
  if (result != OX_OK) return L"error " + Hex(result);
  return text.Wide();
}

uint32_t ExecuteElement(const Element& element, bool* rebootRequired) {
  ActionRun run(element);
  uint32_t result = run.Execute();
  if (rebootRequired) *rebootRequired = run.Setup().rebootRequired;
  return result;
}

std::wstring Hex(uint32_t code) {
  wchar_t text[16];
  swprintf(text, 16, L"0x%08X", code);
  return text;
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
  return text;
}

std::wstring WindowsDir() {
  wchar_t path[MAX_PATH] = {};
  GetSystemWindowsDirectoryW(path, MAX_PATH);
  return path;
}

std::wstring UniqueName(const wchar_t* prefix) {
  static std::atomic<unsigned> counter{0};
  wchar_t name[64];
  swprintf(name, 64, L"%ls_%lu_%u", prefix, GetCurrentProcessId(), counter++);
  return name;
}

REGSAM ViewBit(bool view64) { return view64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY; }

void SetText(bool view64, const std::wstring& subKey, const wchar_t* name, const wchar_t* text) {
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | ViewBit(view64),
                  nullptr, &key, nullptr);
  if (!key) return;
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                 static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

TestKey::TestKey(const wchar_t* prefix)
    : name_(UniqueName(prefix)), path_(L"SOFTWARE\\OxActionsTest\\" + name_) {}

TestKey::~TestKey() {
  for (bool view64 : {false, true}) {
    HKEY parent = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OxActionsTest", 0, KEY_ALL_ACCESS | ViewBit(view64),
                      &parent) == ERROR_SUCCESS) {
      RegDeleteTreeW(parent, name_.c_str());
      RegCloseKey(parent);
    }
    // The shared parent goes with the last test key (refused while others remain).
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OxActionsTest", ViewBit(view64), 0);
  }
}

}  // namespace oxtest
