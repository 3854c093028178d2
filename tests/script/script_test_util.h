// Shared by the script tests: fixture scripts loaded and expanded the way the
// driver does it, and values read back as UTF-16.
#pragma once

#include <windows.h>

#include <string>

#include "script/ox_text.h"
#include "script/ox_xml_config_script.h"
#include "tests/common/ox_test_env.h"

namespace scripttest {

// A path as bytes in the ANSI code page, as the driver hands it over.
inline std::string Ansi(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
  return out;
}

inline std::string FixtureAnsi(const wchar_t* name) {
  return Ansi(oxtest::FixturePath((std::wstring(L"script/") + name).c_str()));
}

// The work directory the driver would pass: ends with a backslash.
inline const char* WorkDir() { return "C:\\work\\OxKeyPackage_0000ABCD\\"; }

inline uint32_t LoadFixture(COxXmlConfigScript* script, const wchar_t* name) {
  return script->Load(FixtureAnsi(name).c_str());
}

// Load, built-ins, expansion; the code of the first step that fails.
inline uint32_t Prepare(COxXmlConfigScript* script, const wchar_t* name) {
  uint32_t rc = LoadFixture(script, name);
  if (rc != OX_OK) return rc;
  if (script->SetBuiltinVariables(WorkDir()) != 1) return OX_E_INVALID_DATA;
  return script->ExpandVariables();
}

// GetValue as UTF-16; rc receives the code.
inline std::wstring Value(const COxXmlConfigScript& script, const char* name, uint32_t* rc = nullptr) {
  COxText text;
  uint32_t code = script.GetValue(name, &text);
  if (rc) *rc = code;
  return text.Wide();
}

inline std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
  return text;
}

}  // namespace scripttest
