// Reads a registry script (.reg text, "REGEDIT4" or "Windows Registry
// Editor Version 5.00") for what an import of it would touch: the keys it
// creates or deletes and the values it sets or deletes. The data of a value
// is checked for its form only; nothing is written anywhere.
#pragma once

#include <string>
#include <vector>

struct OxRegFileKey {
  std::wstring path;     // "HKEY_LOCAL_MACHINE\SOFTWARE\Quillbox", as written
  bool deleted = false;  // "[-...]": the whole tree goes
};

struct OxRegFileValue {
  std::wstring keyPath;
  std::wstring name;  // empty for the default value ("@")
};

struct OxRegFileContent {
  std::vector<OxRegFileKey> keys;
  std::vector<OxRegFileValue> values;
};

// text: the file's characters, a byte-order mark already taken off. False,
// with the line number, when the text is not a registry script.
bool OxParseRegFile(const std::wstring& text, OxRegFileContent* content, size_t* badLine);

// "HKEY_LOCAL_MACHINE\A\B" -> root name and the rest; false without a
// known root name (the long names and HKLM, HKCU, HKCR, HKU, HKCC).
bool OxSplitRegRoot(const std::wstring& path, std::wstring* rootName, std::wstring* subKey);
