// Registry helpers against the real registry, under a key of this test below
// HKLM\SOFTWARE (a key the 64-bit system redirects for 32-bit programs).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/registry/ox_registry.h"
#include "tests/common/ox_test_env.h"

namespace {

constexpr REGSAM kView32 = KEY_WOW64_32KEY;
constexpr REGSAM kView64 = KEY_WOW64_64KEY;

// A key of its own for each test, removed with everything below it in both
// views afterwards.
class TestKey {
 public:
  explicit TestKey(const wchar_t* tag) {
    static int counter = 0;
    name_ = std::wstring(L"SOFTWARE\\OxTestHelpers_") + tag + L"_" + std::to_wstring(GetCurrentProcessId()) +
            L"_" + std::to_wstring(++counter);
  }
  ~TestKey() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, name_.c_str());
    HKEY root = nullptr;
    for (REGSAM view : {kView32, kView64}) {
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_ALL_ACCESS | view, &root) == ERROR_SUCCESS) {
        RegDeleteTreeW(root, name_.substr(9).c_str());
        RegCloseKey(root);
      }
    }
  }
  const std::wstring& Name() const { return name_; }
  std::wstring operator/(const wchar_t* part) const { return name_ + L"\\" + part; }

 private:
  std::wstring name_;
};

bool KeyExists(const std::wstring& subKey, REGSAM view = 0) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// The raw value as the platform keeps it: type and bytes.
bool RawValue(const std::wstring& subKey, const wchar_t* name, REGSAM view, DWORD* type, std::string* bytes) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
    return false;
  DWORD size = 0;
  LONG queried = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
  bytes->assign(size, '\0');
  if (queried == ERROR_SUCCESS && size > 0)
    queried = RegQueryValueExW(key, name, nullptr, type, reinterpret_cast<BYTE*>(&(*bytes)[0]), &size);
  RegCloseKey(key);
  return queried == ERROR_SUCCESS;
}

std::string Wide(const wchar_t* text, bool withTerminator) {
  std::wstring wide = text;
  if (withTerminator) wide += L'\0';
  return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
}

TEST(RegistryView, AccessMaskFollowsTheSystem) {
  if (oxtest::IsWindows64()) {
    EXPECT_EQ(OxRegAccess(KEY_ALL_ACCESS, 1), 0xF013Fu);
    EXPECT_EQ(OxRegAccess(KEY_ALL_ACCESS, 0), 0xF023Fu);
    EXPECT_EQ(OxRegAccess(KEY_READ, 1), static_cast<REGSAM>(KEY_READ | KEY_WOW64_64KEY));
  } else {
    // A 32-bit system has one view and no view bits.
    EXPECT_EQ(OxRegAccess(KEY_ALL_ACCESS, 1), 0xF003Fu);
    EXPECT_EQ(OxRegAccess(KEY_ALL_ACCESS, 0), 0xF003Fu);
  }
}

TEST(RegistryView, EachViewFlagWritesItsOwnViewOnA64BitSystem) {
  TestKey key(L"view");
  OxRegLocation view32 = {HKEY_LOCAL_MACHINE, key.Name().c_str(), L"Where", 0};
  OxRegLocation view64 = {HKEY_LOCAL_MACHINE, key.Name().c_str(), L"Where", 1};
  ASSERT_EQ(OxRegWriteText(&view32, L"flag 0"), OX_OK);
  ASSERT_EQ(OxRegWriteText(&view64, L"flag 1"), OX_OK);

  DWORD type = 0;
  std::string bytes32, bytes64;
  ASSERT_TRUE(RawValue(key.Name(), L"Where", kView32, &type, &bytes32));
  ASSERT_TRUE(RawValue(key.Name(), L"Where", kView64, &type, &bytes64));
  if (oxtest::IsWindows64()) {
    EXPECT_EQ(bytes32, Wide(L"flag 0", true));
    EXPECT_EQ(bytes64, Wide(L"flag 1", true));
    // The 32-bit view of HKLM\SOFTWARE lives below Wow6432Node.
    std::wstring redirected = L"SOFTWARE\\Wow6432Node\\" + key.Name().substr(9);
    EXPECT_TRUE(KeyExists(redirected, kView64));
  } else {
    EXPECT_EQ(bytes32, Wide(L"flag 1", true)) << "one view: the second write wins";
    EXPECT_EQ(bytes64, bytes32);
  }

  // Each reader sees its own view.
  wchar_t text[32];
  DWORD count = 32;
  ASSERT_EQ(OxRegReadText(&view32, text, &count), OX_OK);
  EXPECT_STREQ(text, oxtest::IsWindows64() ? L"flag 0" : L"flag 1");
}

TEST(RegistryWrite, CreatesEveryMissingKeyOnTheWay) {
  TestKey key(L"create");
  std::wstring deep = key / L"A\\B\\C";
  ASSERT_EQ(OxRegWriteValue(HKEY_LOCAL_MACHINE, deep.c_str(), L"n", REG_DWORD, "\x05\0\0\0", 4, 1), OX_OK);
  for (const std::wstring& part : {key.Name(), key / L"A", key / L"A\\B", deep})
    EXPECT_TRUE(KeyExists(part, kView64)) << oxtest::Narrow(part);
  DWORD value = 0, size = sizeof value;
  EXPECT_EQ(OxRegReadValue(1, HKEY_LOCAL_MACHINE, deep.c_str(), L"n", &value, &size), OX_OK);
  EXPECT_EQ(value, 5u);
  EXPECT_EQ(size, 4u);
}

TEST(RegistryWrite, AnEmptyFirstPartFailsBeforeAnythingIsCreated) {
  TestKey key(L"leading");
  struct Case {
    std::wstring subKey;
  };
  const Case cases[] = {{L"\\" + key.Name() + L"\\X"}, {L""}};
  for (const Case& c : cases) {
    EXPECT_EQ(OxRegWriteValue(HKEY_LOCAL_MACHINE, c.subKey.c_str(), L"v", REG_SZ, L"x", 4, 1), OX_E_FAIL)
        << oxtest::Narrow(c.subKey);
  }
  EXPECT_FALSE(KeyExists(key.Name(), kView64));
  EXPECT_FALSE(KeyExists(key.Name(), kView32));
}

TEST(RegistryWrite, ASubkeyTooLongForThePrefixBufferFailsBeforeItIsCut) {
  TestKey key(L"long");
  std::wstring deep = key.Name();
  while (deep.size() < 600) deep += L"\\" + std::wstring(100, L'k');
  EXPECT_EQ(OxRegWriteValue(HKEY_LOCAL_MACHINE, deep.c_str(), L"v", REG_DWORD, "\x01\0\0\0", 4, 1),
            static_cast<uint32_t>(ERROR_FILENAME_EXCED_RANGE));
  // The keys that fit were made; no key under a cut name was.
  HKEY parent = nullptr;
  std::wstring lastWhole = deep.substr(0, deep.find_last_of(L'\\'));
  while (lastWhole.size() > 519) lastWhole = lastWhole.substr(0, lastWhole.find_last_of(L'\\'));
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, lastWhole.c_str(), 0, KEY_READ | kView64, &parent),
            ERROR_SUCCESS);
  DWORD subkeys = 99;
  RegQueryInfoKeyW(parent, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr);
  RegCloseKey(parent);
  EXPECT_EQ(subkeys, 0u);
}

TEST(RegistryWrite, TypedWritersStoreWhatTheTypeAsks) {
  TestKey key(L"typed");
  OxRegLocation text = {HKEY_LOCAL_MACHINE, key.Name().c_str(), L"Text", 1};
  OxRegLocation empty = {HKEY_LOCAL_MACHINE, key.Name().c_str(), L"Empty", 1};
  OxRegLocation number = {HKEY_LOCAL_MACHINE, key.Name().c_str(), L"Number", 1};
  OxRegLocation binary = {HKEY_LOCAL_MACHINE, key.Name().c_str(), L"Binary", 1};
  OxRegLocation noBytes = {HKEY_LOCAL_MACHINE, key.Name().c_str(), L"NoBytes", 1};
  OxRegLocation byDefault = {HKEY_LOCAL_MACHINE, key.Name().c_str(), L"", 1};
  ASSERT_EQ(OxRegWriteText(&text, L"C:\\Program Files\\\x4EA7\x54C1"), OX_OK);
  ASSERT_EQ(OxRegWriteText(&empty, L""), OX_OK);
  ASSERT_EQ(OxRegWriteNumber(&number, 0xFFFFFFFFu), OX_OK);
  ASSERT_EQ(OxRegWriteBinary(&binary, 3, "\x0A\x0B\x00"), OX_OK);
  ASSERT_EQ(OxRegWriteBinary(&noBytes, 0, nullptr), OX_OK);
  ASSERT_EQ(OxRegWriteText(&byDefault, L"default"), OX_OK);

  struct Case {
    const wchar_t* name;
    DWORD type;
    std::string bytes;
  };
  const Case cases[] = {
      // Texts keep their terminating null, as REG_SZ asks.
      {L"Text", REG_SZ, Wide(L"C:\\Program Files\\\x4EA7\x54C1", true)},
      {L"Empty", REG_SZ, Wide(L"", true)},
      {L"Number", REG_DWORD, std::string("\xFF\xFF\xFF\xFF", 4)},
      {L"Binary", REG_BINARY, std::string("\x0A\x0B\x00", 3)},
      {L"NoBytes", REG_BINARY, std::string()},
      {L"", REG_SZ, Wide(L"default", true)},
  };
  for (const Case& c : cases) {
    DWORD type = 0;
    std::string bytes;
    ASSERT_TRUE(RawValue(key.Name(), c.name, kView64, &type, &bytes)) << oxtest::Narrow(c.name);
    EXPECT_EQ(type, c.type) << oxtest::Narrow(c.name);
    EXPECT_EQ(bytes, c.bytes) << oxtest::Narrow(c.name);
  }
  EXPECT_EQ(OxRegWriteText(nullptr, L"x"), OX_E_INVALID_ARG);
  EXPECT_EQ(OxRegWriteNumber(nullptr, 1), OX_E_INVALID_ARG);
  EXPECT_EQ(OxRegWriteBinary(nullptr, 1, "x"), OX_E_INVALID_ARG);
}

TEST(RegistryRead, TextReadsWithTheSizeQuery) {
  TestKey key(L"read");
  OxRegLocation stored = {HKEY_LOCAL_MACHINE, key.Name().c_str(), L"Version", 1};
  ASSERT_EQ(OxRegWriteText(&stored, L"6.3.0.8"), OX_OK);
  // Another program may have stored the text without its null.
  HKEY raw = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.Name().c_str(), 0, KEY_ALL_ACCESS | kView64, &raw),
            ERROR_SUCCESS);
  RegSetValueExW(raw, L"Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"6.3.0.8"), 14);
  RegSetValueExW(raw, L"Nothing", 0, REG_SZ, nullptr, 0);
  RegCloseKey(raw);

  for (const wchar_t* name : {L"Version", L"Bare"}) {
    OxRegLocation location = {HKEY_LOCAL_MACHINE, key.Name().c_str(), name, 1};
    DWORD count = 0;
    EXPECT_EQ(OxRegReadText(&location, nullptr, &count), OX_OK) << oxtest::Narrow(name);
    EXPECT_EQ(count, 8u) << "seven characters and the terminator: " << oxtest::Narrow(name);
    wchar_t small[7] = {L'x', L'x', L'x', L'x', L'x', L'x', L'x'};
    count = 7;
    EXPECT_EQ(OxRegReadText(&location, small, &count), OX_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(small[0], L'x') << "a buffer too small is left alone";
    wchar_t text[8];
    count = 8;
    EXPECT_EQ(OxRegReadText(&location, text, &count), OX_OK);
    EXPECT_STREQ(text, L"6.3.0.8");
    EXPECT_EQ(count, 8u);
  }
  OxRegLocation nothing = {HKEY_LOCAL_MACHINE, key.Name().c_str(), L"Nothing", 1};
  DWORD count = 5;
  EXPECT_EQ(OxRegReadText(&nothing, nullptr, &count), OX_OK);
  EXPECT_EQ(count, 0u);

  OxRegLocation missingValue = {HKEY_LOCAL_MACHINE, key.Name().c_str(), L"Missing", 1};
  std::wstring missingKeyName = key / L"Missing";
  OxRegLocation missingKey = {HKEY_LOCAL_MACHINE, missingKeyName.c_str(), L"Version", 1};
  EXPECT_EQ(OxRegReadText(&missingValue, nullptr, &count), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(OxRegReadText(&missingKey, nullptr, &count), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(OxRegReadText(nullptr, nullptr, &count), OX_E_INVALID_ARG);
}

TEST(RegistryDelete, ValuesGoByName) {
  TestKey key(L"value");
  OxRegLocation location = {HKEY_LOCAL_MACHINE, key.Name().c_str(), L"Gone", 1};
  ASSERT_EQ(OxRegWriteNumber(&location, 1), OX_OK);
  EXPECT_EQ(OxRegDeleteValue(&location), OX_OK);
  DWORD type = 0;
  std::string bytes;
  EXPECT_FALSE(RawValue(key.Name(), L"Gone", kView64, &type, &bytes));
  EXPECT_EQ(OxRegDeleteValue(&location), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  OxRegLocation unnamed = {HKEY_LOCAL_MACHINE, key.Name().c_str(), L"", 1};
  EXPECT_EQ(OxRegDeleteValue(&unnamed), OX_E_INVALID_ARG);
  EXPECT_EQ(OxRegDeleteValue(nullptr), OX_E_INVALID_ARG);
  EXPECT_TRUE(KeyExists(key.Name(), kView64));
}

void WriteTree(const std::wstring& root, bool view64) {
  const wchar_t* parts[] = {L"L1a\\L2a\\L3a", L"L1a\\L2a\\L3b", L"L1a\\L2b", L"L1b\\L2c\\L3c"};
  for (const wchar_t* part : parts) {
    std::wstring subKey = root + L"\\" + part;
    OxRegLocation location = {HKEY_LOCAL_MACHINE, subKey.c_str(), L"v", view64};
    OxRegWriteText(&location, part);
  }
  OxRegLocation top = {HKEY_LOCAL_MACHINE, root.c_str(), L"top", view64};
  OxRegWriteNumber(&top, 1);
}

TEST(RegistryDelete, AKeyTreeGoesDeepestFirstInItsViewOnly) {
  TestKey key(L"tree");
  std::wstring root = key / L"Product";
  WriteTree(root, 0);
  WriteTree(root, 1);
  OxRegLocation location = {HKEY_LOCAL_MACHINE, root.c_str(), L"", 0};
  EXPECT_EQ(OxRegDeleteKeyTree(&location), OX_OK);
  EXPECT_FALSE(KeyExists(root, kView32));
  EXPECT_TRUE(KeyExists(key.Name(), kView32)) << "the parent stays";
  if (oxtest::IsWindows64()) {
    EXPECT_TRUE(KeyExists(root + L"\\L1b\\L2c\\L3c", kView64)) << "the other view is not touched";
    EXPECT_EQ(OxRegDeleteKeyTree(HKEY_LOCAL_MACHINE, root.c_str(), 1), OX_OK);
  }
  EXPECT_FALSE(KeyExists(root, kView64));
  // A key that is not there answers the failing open.
  EXPECT_EQ(OxRegDeleteKeyTree(HKEY_LOCAL_MACHINE, root.c_str(), 1),
            static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(OxRegDeleteKey(1, root.c_str(), HKEY_LOCAL_MACHINE), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
}

TEST(RegistryDelete, OneKeyWithoutSubkeys) {
  TestKey key(L"one");
  std::wstring leaf = key / L"Leaf";
  OxRegLocation location = {HKEY_LOCAL_MACHINE, leaf.c_str(), L"v", 1};
  ASSERT_EQ(OxRegWriteNumber(&location, 1), OX_OK);
  EXPECT_NE(OxRegDeleteKey(1, key.Name().c_str(), HKEY_LOCAL_MACHINE), OX_OK) << "it still has a subkey";
  EXPECT_TRUE(KeyExists(leaf, kView64));
  EXPECT_EQ(OxRegDeleteKey(1, leaf.c_str(), HKEY_LOCAL_MACHINE), OX_OK);
  EXPECT_FALSE(KeyExists(leaf, kView64));
}

TEST(RegistryDelete, RefusesSubkeysThatWouldReachAWholeHive) {
  TestKey key(L"refuse");
  OxRegLocation location = {HKEY_LOCAL_MACHINE, key.Name().c_str(), L"v", 1};
  ASSERT_EQ(OxRegWriteNumber(&location, 1), OX_OK);
  struct Case {
    HKEY root;
    std::wstring subKey;
  };
  const Case cases[] = {
      {HKEY_LOCAL_MACHINE, L"SOFTWARE"},
      {HKEY_LOCAL_MACHINE, L"SOFTWARE\\"},
      {HKEY_LOCAL_MACHINE, L"\\SOFTWARE"},
      {HKEY_LOCAL_MACHINE, key.Name() + L"\\"},
      {HKEY_LOCAL_MACHINE, L"\\" + key.Name()},
      {HKEY_LOCAL_MACHINE, L"SOFTWARE\\\\" + key.Name().substr(9)},
      {HKEY_LOCAL_MACHINE, L""},
      {HKEY_CURRENT_USER, L"Software"},
      {HKEY_USERS, L".DEFAULT"},
      {HKEY_CLASSES_ROOT, L"CLSID"},
      {HKEY_CLASSES_ROOT, L"Interface"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OxRegDeleteKeyTree(c.root, c.subKey.c_str(), 1), OX_E_INVALID_ARG) << oxtest::Narrow(c.subKey);
    EXPECT_EQ(OxRegDeleteKey(1, c.subKey.c_str(), c.root), OX_E_INVALID_ARG) << oxtest::Narrow(c.subKey);
  }
  EXPECT_TRUE(KeyExists(key.Name(), kView64));
  EXPECT_TRUE(KeyExists(L"SOFTWARE\\Microsoft", kView64));
  EXPECT_EQ(OxRegDeleteKeyTree(nullptr), OX_E_INVALID_ARG);
}

TEST(RegistryDelete, AProductsOwnClassKeyMayGo) {
  // First-level keys of the classes root are extensions and class names
  // of products: an uninstall removes its own.
  std::wstring name = L"OxTestHelpers.Document." + std::to_wstring(GetCurrentProcessId());
  std::wstring shell = name + L"\\shell\\open";
  ASSERT_EQ(OxRegWriteValue(HKEY_CLASSES_ROOT, shell.c_str(), L"", REG_SZ, L"x", 4, 1), OX_OK);
  EXPECT_EQ(OxRegDeleteKeyTree(HKEY_CLASSES_ROOT, name.c_str(), 1), OX_OK);
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  RegDeleteTreeW(HKEY_CLASSES_ROOT, name.c_str());
}

}  // namespace
