#include "actions/action_add_register.h"

#include <windows.h>

#include <cwchar>
#include <memory>
#include <new>

#include "actions/registry/ox_registry.h"
#include "actions/undo/ox_undo_registry.h"
#include "core/result_codes.h"
#include "script/ox_xml_config_item.h"
#include "support/ox_failure_context.h"

namespace {

bool IsCSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// Read as the C library's atoi reads a number (leading white space, a sign,
// decimal digits up to the first other character, none giving 0), but
// wrapping modulo 2^32 where atoi would saturate, so "4294967295" is
// 0xFFFFFFFF just like "-1".
uint32_t ParseDwordText(const wchar_t* text) {
  while (IsCSpace(*text)) ++text;
  bool negative = false;
  if (*text == L'+' || *text == L'-') negative = (*text++ == L'-');
  uint32_t value = 0;
  for (; *text >= L'0' && *text <= L'9'; ++text) value = value * 10u + static_cast<uint32_t>(*text - L'0');
  return negative ? 0u - value : value;
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

uint32_t WriteBinaryText(const OxRegLocation& location, const wchar_t* text) {
  size_t length = wcslen(text);
  if (length % 2 != 0) return OX_E_INVALID_ARG;
  if (length == 0) return OxRegWriteBinary(&location, 0, nullptr);
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[length / 2]);
  if (!bytes) return OX_E_NO_MEMORY;
  for (size_t i = 0; i < length; i += 2) {
    int high = HexDigit(text[i]);
    int low = HexDigit(text[i + 1]);
    // Nothing is written unless every pair is a byte.
    if (high < 0 || low < 0) return OX_E_INVALID_ARG;
    bytes[i / 2] = static_cast<uint8_t>(high << 4 | low);
  }
  return OxRegWriteBinary(&location, static_cast<DWORD>(length / 2), bytes.get());
}

}  // namespace

HKEY OxRegistryRootFromName(const wchar_t* name) {
  static const struct {
    const wchar_t* name;
    HKEY key;
  } roots[] = {
      {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},     {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},   {L"HKEY_USERS", HKEY_USERS},
      {L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
  };
  for (const auto& root : roots) {
    if (wcscmp(name, root.name) == 0) return root.key;
  }
  return nullptr;
}

namespace {

COxText RegistryPath(const COxText& root, const COxText& subKey, const COxText& valueName) {
  COxText path;
  path.Assign(root);
  path.AppendWide(L"\\", path.CodePage());
  path.AppendWide(subKey.Wide(), path.CodePage());
  path.AppendWide(L"\\", path.CodePage());
  path.AppendWide(valueName.Wide(), path.CodePage());
  return path;
}

}  // namespace

void OxReplaceRegistryPath(COxText* text, const COxText& root, const COxText& subKey,
                           const COxText& valueName) {
  text->Replace(L"$[path]", RegistryPath(root, subKey, valueName).Wide());
}

void OxNoteRegistryFailure(const wchar_t* what, const COxText& root, const COxText& subKey,
                           const COxText& valueName, uint32_t code) {
  OxNoteFailure(what, RegistryPath(root, subKey, valueName).Wide(), code);
}

uint32_t COxActionAddRegister::ReadAttributes(const COxXmlConfigItem& item) {
  uint32_t result = ReadRequiredText(item, "Root", &rootName_);
  if (result != OX_OK) return result;
  result = ReadRequiredText(item, "SubKey", &subKey_);
  if (result != OX_OK) return result;
  ReadOptionalText(item, "ValueName", &valueName_);
  ReadOptionalText(item, "ValueType", &valueType_);
  result = item.GetAttribute("ValueData", &valueData_);
  if (result != OX_OK) return result;
  // Only binary data may be empty: it stores an empty value.
  if (valueData_.IsEmpty() && wcscmp(valueType_.Wide(), L"REG_BINARY") != 0) return OX_E_INVALID_ARG;
  view64_ = item.GetAttributeBool("Key64", false);
  return OX_OK;
}

uint32_t COxActionAddRegister::FillDescription(COxText* text) {
  OxReplaceRegistryPath(text, rootName_, subKey_, valueName_);
  return OX_OK;
}

uint32_t COxActionAddRegister::Run(COxSetupInfo*) {
  const uint32_t result = Write();
  if (result != OX_OK)
    OxNoteRegistryFailure(L"writing the registry value", rootName_, subKey_, valueName_, result);
  return result;
}

uint32_t COxActionAddRegister::Write() {
  HKEY root = OxRegistryRootFromName(rootName_.Wide());
  if (!root) return OX_E_INVALID_ARG;
  OxRegLocation location = {root, subKey_.Wide(), valueName_.Wide(), view64_};
  OxUndoNoteRegValue(root, subKey_.Wide(), valueName_.Wide(), view64_);
  const wchar_t* type = valueType_.Wide();
  if (wcscmp(type, L"REG_SZ") == 0) return OxRegWriteText(&location, valueData_.Wide());
  if (wcscmp(type, L"REG_DWORD") == 0) return OxRegWriteNumber(&location, ParseDwordText(valueData_.Wide()));
  if (wcscmp(type, L"REG_BINARY") == 0) return WriteBinaryText(location, valueData_.Wide());
  return OX_E_INVALID_ARG;
}
