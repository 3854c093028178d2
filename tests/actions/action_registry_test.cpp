// AddRegister and DelRegister against the real registry, in both views, each
// test below a key of its own under HKLM\SOFTWARE (a redirected key).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/result_codes.h"
#include "support/ox_failure_context.h"
#include "tests/actions/action_test_support.h"
#include "tests/common/ox_test_env.h"

using oxtest::ActionRun;
using oxtest::Element;
using oxtest::ExecuteElement;
using oxtest::Hex;
using oxtest::SetText;
using oxtest::TestKey;
using oxtest::ViewBit;

namespace {

struct Value {
  LONG status = ERROR_FILE_NOT_FOUND;
  DWORD type = REG_NONE;
  std::string bytes;
};

Value ReadValue(bool view64, const std::wstring& subKey, const wchar_t* name) {
  Value value;
  HKEY key = nullptr;
  value.status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_READ | ViewBit(view64), &key);
  if (value.status != ERROR_SUCCESS) return value;
  DWORD size = 0;
  value.status = RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size);
  if (value.status == ERROR_SUCCESS) {
    value.bytes.resize(size);
    value.status =
        RegQueryValueExW(key, name, nullptr, &value.type,
                         reinterpret_cast<BYTE*>(value.bytes.empty() ? nullptr : &value.bytes[0]), &size);
    value.bytes.resize(size);
  }
  RegCloseKey(key);
  return value;
}

bool KeyExists(bool view64, const std::wstring& subKey) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_READ | ViewBit(view64), &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

std::string Dword(uint32_t number) { return std::string(reinterpret_cast<const char*>(&number), 4); }

std::string WideBytes(const wchar_t* text) {
  return std::string(reinterpret_cast<const char*>(text), (wcslen(text) + 1) * sizeof(wchar_t));
}

Element Add(const std::wstring& subKey, const wchar_t* name, const wchar_t* type, const wchar_t* data) {
  Element element(L"AddRegister");
  element.Attr(L"Root", L"HKEY_LOCAL_MACHINE").Attr(L"SubKey", subKey);
  if (name) element.Attr(L"ValueName", name);
  if (type) element.Attr(L"ValueType", type);
  if (data) element.Attr(L"ValueData", data);
  return element;
}

Element Del(const std::wstring& subKey, const wchar_t* name) {
  Element element(L"DelRegister");
  element.Attr(L"Root", L"HKEY_LOCAL_MACHINE").Attr(L"SubKey", subKey);
  if (name) element.Attr(L"ValueName", name);
  return element;
}

}  // namespace

TEST(AddRegisterAction, NumbersReadLikeAtoiAndWrap) {
  TestKey key;
  struct Case {
    const wchar_t* data;
    uint32_t stored;
  };
  const Case cases[] = {
      {L"1", 1},          {L"-1", 0xFFFFFFFFu}, {L"abc", 0},  {L"4294967295", 0xFFFFFFFFu},
      {L"4294967296", 0}, {L"  +42xyz", 42},    {L"0x10", 0}, {L"-2147483648", 0x80000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(oxtest::Narrow(c.data));
    EXPECT_EQ(Hex(ExecuteElement(Add(key.Path(), L"Number", L"REG_DWORD", c.data))), Hex(OX_OK));
    Value value = ReadValue(false, key.Path(), L"Number");
    ASSERT_EQ(value.status, ERROR_SUCCESS);
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value.bytes, Dword(c.stored));
  }
}

TEST(AddRegisterAction, BinaryTextBecomesBytesOrNothing) {
  TestKey key;
  struct Case {
    const wchar_t* name;
    const wchar_t* data;
    uint32_t result;
    bool written;
    std::string stored;
  };
  const Case cases[] = {
      {L"Pair", L"0A0b", OX_OK, true, std::string("\x0A\x0B", 2)},
      {L"Long", L"00FFfe7f", OX_OK, true, std::string("\x00\xFF\xFE\x7F", 4)},
      {L"Empty", L"", OX_OK, true, std::string()},
      {L"Odd", L"0A0", OX_E_INVALID_ARG, false, ""},
      {L"NotHex", L"0G", OX_E_INVALID_ARG, false, ""},
      {L"LateNotHex", L"0A0B0x", OX_E_INVALID_ARG, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(oxtest::Narrow(c.name));
    EXPECT_EQ(Hex(ExecuteElement(Add(key.Path(), c.name, L"REG_BINARY", c.data))), Hex(c.result));
    Value value = ReadValue(false, key.Path(), c.name);
    EXPECT_EQ(value.status == ERROR_SUCCESS, c.written);
    if (!c.written) continue;
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_BINARY));
    EXPECT_TRUE(value.bytes == c.stored);
  }
}

TEST(AddRegisterAction, TextIsStoredWithItsTerminator) {
  TestKey key;
  const wchar_t* texts[] = {L"hello", L"C:\\Program Files\\Tool 2.0", L"\u4e2d\u6587\u6587\u672c"};
  for (const wchar_t* text : texts) {
    EXPECT_EQ(Hex(ExecuteElement(Add(key.Path(), L"Text", L"REG_SZ", text))), Hex(OX_OK));
    Value value = ReadValue(false, key.Path(), L"Text");
    ASSERT_EQ(value.status, ERROR_SUCCESS);
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ));
    EXPECT_TRUE(value.bytes == WideBytes(text)) << oxtest::Narrow(text);
  }
  // No ValueName: the key's default value.
  EXPECT_EQ(Hex(ExecuteElement(Add(key.Path() + L"\\Sub\\Deeper", nullptr, L"REG_SZ", L"default"))),
            Hex(OX_OK));
  Value value = ReadValue(false, key.Path() + L"\\Sub\\Deeper", L"");
  EXPECT_EQ(value.status, ERROR_SUCCESS);
  EXPECT_TRUE(value.bytes == WideBytes(L"default"));
}

TEST(AddRegisterAction, RefusedAttributes) {
  TestKey key;
  struct Case {
    const char* label;
    Element element;
    uint32_t expected;
  };
  const Case cases[] = {
      {"lower-case type", Add(key.Path(), L"V", L"reg_sz", L"x"), OX_E_INVALID_ARG},
      {"no type", Add(key.Path(), L"V", nullptr, L"x"), OX_E_INVALID_ARG},
      {"unknown type", Add(key.Path(), L"V", L"REG_QWORD", L"1"), OX_E_INVALID_ARG},
      {"lower-case root",
       std::move(Element(L"AddRegister")
                     .Attr(L"Root", L"hkey_local_machine")
                     .Attr(L"SubKey", key.Path())
                     .Attr(L"ValueName", L"V")
                     .Attr(L"ValueType", L"REG_SZ")
                     .Attr(L"ValueData", L"x")),
       OX_E_INVALID_ARG},
      {"empty text data", Add(key.Path(), L"V", L"REG_SZ", L""), OX_E_INVALID_ARG},
      {"empty number data", Add(key.Path(), L"V", L"REG_DWORD", L""), OX_E_INVALID_ARG},
      {"no data", Add(key.Path(), L"V", L"REG_SZ", nullptr), OX_E_XML_NO_ATTRIBUTE},
      {"no root",
       std::move(Element(L"AddRegister")
                     .Attr(L"SubKey", key.Path())
                     .Attr(L"ValueType", L"REG_SZ")
                     .Attr(L"ValueData", L"x")),
       OX_E_XML_NO_ATTRIBUTE},
      {"empty subkey", Add(L"", L"V", L"REG_SZ", L"x"), OX_E_INVALID_ARG},
      {"leading backslash", Add(L"\\" + key.Path(), L"V", L"REG_SZ", L"x"), OX_E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Hex(ExecuteElement(c.element)), Hex(c.expected));
  }
  EXPECT_NE(ReadValue(false, key.Path(), L"V").status, ERROR_SUCCESS);
}

TEST(AddRegisterAction, Key64ChoosesTheView) {
  TestKey key;
  bool is64 = oxtest::IsWindows64();
  EXPECT_EQ(Hex(ExecuteElement(Add(key.Path(), L"View", L"REG_SZ", L"32").Attr(L"Key64", L"false"))),
            Hex(OX_OK));
  EXPECT_EQ(Hex(ExecuteElement(Add(key.Path(), L"View", L"REG_SZ", L"64").Attr(L"Key64", L"TRUE"))),
            Hex(OX_OK));
  if (is64) {
    // The 32-bit view of HKLM\SOFTWARE lives below Wow6432Node.
    EXPECT_TRUE(ReadValue(false, key.Path(), L"View").bytes == WideBytes(L"32"));
    EXPECT_TRUE(ReadValue(true, key.Path(), L"View").bytes == WideBytes(L"64"));
    std::wstring wow = L"SOFTWARE\\Wow6432Node" + key.Path().substr(8);
    EXPECT_TRUE(ReadValue(true, wow, L"View").bytes == WideBytes(L"32"));
  } else {
    // One view: the second write replaced the first.
    EXPECT_TRUE(ReadValue(false, key.Path(), L"View").bytes == WideBytes(L"64"));
  }
}

// The os filter is in action_os_filter_test.cpp with the other kinds'.
TEST(AddRegisterAction, Description) {
  ActionRun named(Add(L"SOFTWARE\\Tool", L"Path", L"REG_SZ", L"x"));
  EXPECT_EQ(oxtest::Narrow(named.Describe()), "Write HKEY_LOCAL_MACHINE\\SOFTWARE\\Tool\\Path");
  ActionRun unnamed(Add(L"SOFTWARE\\Tool", nullptr, L"REG_SZ", L"x").Attr(L"Key64", L"true"));
  EXPECT_EQ(oxtest::Narrow(unnamed.Describe()), "Write HKEY_LOCAL_MACHINE\\SOFTWARE\\Tool\\");
}

TEST(DelRegisterAction, DeletesValuesAndWholeTrees) {
  TestKey key;
  SetText(false, key.Path(), L"Keep", L"k");
  SetText(false, key.Path(), L"Gone", L"g");
  EXPECT_EQ(Hex(ExecuteElement(Del(key.Path(), L"Gone"))), Hex(OX_OK));
  EXPECT_EQ(ReadValue(false, key.Path(), L"Gone").status, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadValue(false, key.Path(), L"Keep").status, ERROR_SUCCESS);
  EXPECT_EQ(Hex(ExecuteElement(Del(key.Path(), L"Gone"))), Hex(ERROR_FILE_NOT_FOUND)) << "a missing value";

  SetText(false, key.Path() + L"\\A\\B\\C", L"Deep", L"d");
  SetText(false, key.Path() + L"\\A\\Side", L"Side", L"s");
  EXPECT_EQ(Hex(ExecuteElement(Del(key.Path() + L"\\A", nullptr))), Hex(OX_OK));
  EXPECT_FALSE(KeyExists(false, key.Path() + L"\\A"));
  EXPECT_TRUE(KeyExists(false, key.Path()));
  EXPECT_EQ(Hex(ExecuteElement(Del(key.Path() + L"\\A", nullptr))), Hex(ERROR_FILE_NOT_FOUND))
      << "a missing key";
}

// A failed registry step tells the log which key or value, with the code.
TEST(DelRegisterAction, AFailureNamesItsKeyOrValue) {
  TestKey key;
  struct Case {
    Element element;
    const wchar_t* what;
    std::wstring object;
  };
  const Case cases[] = {
      {Del(key.Path() + L"\\Missing", nullptr), L"deleting the registry key",
       L"HKEY_LOCAL_MACHINE\\" + key.Path() + L"\\Missing\\"},
      {Del(key.Path(), L"Missing"), L"deleting the registry value",
       L"HKEY_LOCAL_MACHINE\\" + key.Path() + L"\\Missing"},
  };
  for (const Case& c : cases) {
    OxClearFailure();
    EXPECT_EQ(Hex(ExecuteElement(c.element)), Hex(ERROR_FILE_NOT_FOUND));
    OxFailureContext failure;
    ASSERT_TRUE(OxLastFailure(&failure));
    EXPECT_STREQ(failure.what, c.what);
    EXPECT_EQ(std::wstring(failure.object), c.object);
    EXPECT_EQ(failure.code, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  }
}

TEST(DelRegisterAction, RefusesASubkeyWithAnEmptyPart) {
  TestKey key;
  SetText(false, key.Path() + L"\\Child", L"V", L"v");
  // Only this test's own key is ever at stake: a refusal that failed would
  // delete it, not a hive's software.
  const std::wstring refused[] = {key.Path() + L"\\", key.Path() + L"\\\\Child", L"\\" + key.Path()};
  for (const std::wstring& subKey : refused) {
    SCOPED_TRACE(oxtest::Narrow(subKey));
    EXPECT_EQ(Hex(ExecuteElement(Del(subKey, nullptr))), Hex(OX_E_INVALID_ARG));
  }
  EXPECT_EQ(ReadValue(false, key.Path() + L"\\Child", L"V").status, ERROR_SUCCESS);
}

TEST(DelRegisterAction, Key64ChoosesTheView) {
  TestKey key;
  bool is64 = oxtest::IsWindows64();
  SetText(false, key.Path(), L"V", L"32");
  SetText(true, key.Path(), L"V", L"64");
  EXPECT_EQ(Hex(ExecuteElement(Del(key.Path(), L"V").Attr(L"Key64", L"true"))), Hex(OX_OK));
  if (is64) {
    EXPECT_EQ(ReadValue(true, key.Path(), L"V").status, ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(ReadValue(false, key.Path(), L"V").bytes == WideBytes(L"32"));
    EXPECT_EQ(Hex(ExecuteElement(Del(key.Path(), nullptr))), Hex(OX_OK));
    EXPECT_FALSE(KeyExists(false, key.Path()));
    EXPECT_TRUE(KeyExists(true, key.Path()));
  } else {
    EXPECT_EQ(ReadValue(false, key.Path(), L"V").status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Hex(ExecuteElement(Del(key.Path(), nullptr).Attr(L"Key64", L"false"))), Hex(OX_OK));
    EXPECT_FALSE(KeyExists(false, key.Path()));
  }
}

TEST(DelRegisterAction, Description) {
  struct Case {
    const wchar_t* name;
    const wchar_t* key64;
    const char* expected;
  };
  const Case cases[] = {
      {L"Path", nullptr, "Delete HKEY_CURRENT_USER\\Software\\Tool\\Path m_b64Key=false"},
      {nullptr, L"true", "Delete HKEY_CURRENT_USER\\Software\\Tool\\ m_b64Key=true"},
      {L"Path", L"yes", "Delete HKEY_CURRENT_USER\\Software\\Tool\\Path m_b64Key=false"},
  };
  for (const Case& c : cases) {
    Element element(L"DelRegister");
    element.Attr(L"Root", L"HKEY_CURRENT_USER").Attr(L"SubKey", L"Software\\Tool");
    if (c.name) element.Attr(L"ValueName", c.name);
    if (c.key64) element.Attr(L"Key64", c.key64);
    ActionRun run(element);
    EXPECT_EQ(oxtest::Narrow(run.Describe()), c.expected);
  }
}

namespace {

HKEY RootOf(const wchar_t* name) {
  if (wcscmp(name, L"HKEY_CLASSES_ROOT") == 0) return HKEY_CLASSES_ROOT;
  if (wcscmp(name, L"HKEY_CURRENT_USER") == 0) return HKEY_CURRENT_USER;
  if (wcscmp(name, L"HKEY_USERS") == 0) return HKEY_USERS;
  return HKEY_LOCAL_MACHINE;
}

// Subkeys and values directly in a key, or -1 when it is not there: what a
// refused delete must leave as it was.
long KeyShape(const wchar_t* root, const std::wstring& subKey, bool view64) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(RootOf(root), subKey.c_str(), 0, KEY_READ | ViewBit(view64), &key) != ERROR_SUCCESS)
    return -1;
  DWORD subKeys = 0, values = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                   nullptr, nullptr);
  RegCloseKey(key);
  return static_cast<long>(subKeys) * 100000 + static_cast<long>(values);
}

Element DelIn(const wchar_t* root, const std::wstring& subKey, bool view64) {
  return Element(L"DelRegister")
      .Attr(L"Root", root)
      .Attr(L"SubKey", subKey)
      .Attr(L"Key64", view64 ? L"true" : L"false");
}

}  // namespace

TEST(DelRegisterAction, RefusesTheSystemsKeysAndOtherProductsInBothViews) {
  struct Case {
    const wchar_t* root;
    const wchar_t* subKey;
  };
  const Case refused[] = {
      {L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\Classes"},
      {L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\Microsoft"},
      {L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
      {L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\Wow6432Node"},
      {L"HKEY_LOCAL_MACHINE", L"SYSTEM\\CurrentControlSet"},
      {L"HKEY_LOCAL_MACHINE", L"SYSTEM\\CurrentControlSet\\Control\\Session Manager"},
      {L"HKEY_CURRENT_USER", L"Software\\Microsoft"},
      {L"HKEY_CLASSES_ROOT", L"txtfile"},
      {L"HKEY_CLASSES_ROOT", L"http"},
      {L"HKEY_CLASSES_ROOT", L"PROTOCOLS"},
      {L"HKEY_CLASSES_ROOT", L"CLSID"},
      {L"HKEY_CLASSES_ROOT", L".exe"},
      {L"HKEY_USERS", L".DEFAULT"},
  };
  for (bool view64 : {false, true}) {
    for (const Case& c : refused) {
      SCOPED_TRACE(oxtest::Narrow(std::wstring(c.root) + L"\\" + c.subKey + (view64 ? L" (64)" : L" (32)")));
      const long before = KeyShape(c.root, c.subKey, view64);
      EXPECT_EQ(Hex(ExecuteElement(DelIn(c.root, c.subKey, view64))), Hex(OX_E_INVALID_ARG));
      EXPECT_EQ(KeyShape(c.root, c.subKey, view64), before) << "nothing in it changed";
    }
  }
}

TEST(DelRegisterAction, AProductsOwnClassAndUninstallEntryStayDeletable) {
  const std::wstring name = oxtest::UniqueName(L"OxTest");
  const std::wstring entry = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name;
  for (bool view64 : {false, true}) {
    SCOPED_TRACE(view64 ? "64" : "32");
    SetText(view64, entry, L"DisplayName", L"OxTest");
    const long uninstallBefore =
        KeyShape(L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", view64);
    EXPECT_EQ(Hex(ExecuteElement(DelIn(L"HKEY_LOCAL_MACHINE", entry, view64))), Hex(OX_OK));
    EXPECT_FALSE(KeyExists(view64, entry));
    EXPECT_EQ(
        KeyShape(L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", view64),
        uninstallBefore - 100000)
        << "only the product's own entry went";
    const std::wstring product = L"SOFTWARE\\Classes\\" + name + L".Document";
    SetText(view64, product + L"\\shell\\open", L"", L"open");
    EXPECT_EQ(Hex(ExecuteElement(DelIn(L"HKEY_CLASSES_ROOT", name + L".Document", view64))), Hex(OX_OK));
    EXPECT_FALSE(KeyExists(view64, product));
  }
}
