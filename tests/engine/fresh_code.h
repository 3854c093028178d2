// A product code no other test (or earlier run) uses, so that the guard
// mutex and the uninstall entry of one test never meet another's.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <string>

namespace enginetest {

inline std::wstring FreshCode() {
  GUID guid;
  CoCreateGuid(&guid);
  wchar_t text[64] = {};
  StringFromGUID2(guid, text, 64);
  return text;
}

}  // namespace enginetest
