// Writing, reading and deleting registry data in a chosen view.
#include "actions/registry/ox_registry.h"

#include <string.h>

#include <string>
#include <vector>

#include "actions/guards/ox_protected_keys.h"
#include "support/ox_common.h"
#include "support/ox_failure_context.h"

namespace {

// The predefined roots are not ours to close.
bool isPredefined(HKEY key) {
  ULONG_PTR value = reinterpret_cast<ULONG_PTR>(key);
  return value >= 0x80000000u && value <= 0x800000FFu;
}

OxRegRoot rootOf(HKEY root) {
  if (root == HKEY_CLASSES_ROOT) return OxRegRoot::ClassesRoot;
  if (root == HKEY_CURRENT_USER) return OxRegRoot::CurrentUser;
  if (root == HKEY_LOCAL_MACHINE) return OxRegRoot::LocalMachine;
  if (root == HKEY_USERS) return OxRegRoot::Users;
  if (root == HKEY_CURRENT_CONFIG) return OxRegRoot::CurrentConfig;
  return OxRegRoot::Other;
}

// One empty script variable must not reach a whole hive ("SOFTWARE\$(x)"
// comes out as "SOFTWARE\"), nor may a script take the system's keys or
// another program's: the decision and its lists are in
// actions/guards/ox_protected_keys.cpp.
bool mayDelete(HKEY root, const wchar_t* subKey) {
  if (!subKey) return false;
  return !OxRegKeyIsProtected(rootOf(root), subKey);
}

// "HKEY_LOCAL_MACHINE\SOFTWARE\Vendor", with the value's name after a
// backslash when one is given: what a failure note names.
std::wstring keyPath(HKEY root, const wchar_t* subKey, const wchar_t* valueName = nullptr) {
  static const struct {
    HKEY key;
    const wchar_t* name;
  } kRoots[] = {{HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT"},
                {HKEY_CURRENT_USER, L"HKEY_CURRENT_USER"},
                {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE"},
                {HKEY_USERS, L"HKEY_USERS"},
                {HKEY_CURRENT_CONFIG, L"HKEY_CURRENT_CONFIG"}};
  std::wstring path = L"(key)";
  for (const auto& known : kRoots) {
    if (known.key == root) path = known.name;
  }
  if (subKey && *subKey) path += std::wstring(L"\\") + subKey;
  if (valueName) path += std::wstring(L"\\") + valueName;
  return path;
}

// The registry calls answer their error; a failed one is noted with its key.
uint32_t noted(const wchar_t* call, LONG status, HKEY root, const wchar_t* subKey,
               const wchar_t* valueName = nullptr) {
  if (status != ERROR_SUCCESS)
    OxNoteFailedCall(call, keyPath(root, subKey, valueName).c_str(), static_cast<uint32_t>(status));
  return static_cast<uint32_t>(status);
}

uint32_t deleteKey(bool view64, const wchar_t* subKey, HKEY root) {
  if (!OxIsOs64Bit()) return noted(L"RegDeleteKeyW", RegDeleteKeyW(root, subKey), root, subKey);
  typedef LONG(WINAPI * RegDeleteKeyExFn)(HKEY, LPCWSTR, REGSAM, DWORD);
  HMODULE advapi = LoadLibraryW(L"Advapi32.dll");
  if (!advapi) return GetLastError();
  RegDeleteKeyExFn deleteKeyEx = reinterpret_cast<RegDeleteKeyExFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(advapi, "RegDeleteKeyExW")));
  uint32_t answer;
  if (!deleteKeyEx)
    answer = GetLastError();
  else
    answer = noted(L"RegDeleteKeyExW", deleteKeyEx(root, subKey, OxRegAccess(KEY_ALL_ACCESS, view64), 0),
                   root, subKey);
  FreeLibrary(advapi);
  return answer;
}

uint32_t deleteKeyTree(HKEY root, const wchar_t* subKey, bool view64) {
  if (deleteKey(view64, subKey, root) == ERROR_SUCCESS) return OX_OK;

  wchar_t path[1024];
  if (!OxStrCopyW(path, 1024, subKey)) return ERROR_FILENAME_EXCED_RANGE;
  size_t length = wcslen(path);
  if (path[length - 1] != L'\\') {
    if (length + 1 >= 1024) return ERROR_FILENAME_EXCED_RANGE;
    path[length++] = L'\\';
    path[length] = L'\0';
  }
  REGSAM access = OxRegAccess(KEY_ALL_ACCESS, view64);
  ScopedRegKey key;
  LONG opened = RegOpenKeyExW(root, subKey, 0, access, key.Receive());
  if (opened != ERROR_SUCCESS) return noted(L"RegOpenKeyExW", opened, root, subKey);
  for (;;) {
    wchar_t name[260];
    DWORD nameLength = 260;
    // Each pass removes the subkey it found, so index 0 is always next.
    if (RegEnumKeyExW(key.Get(), 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    path[length] = L'\0';
    if (!OxStrCatW(path, 1024, name)) return ERROR_FILENAME_EXCED_RANGE;
    if (deleteKeyTree(root, path, view64) != OX_OK) break;
    if (RegOpenKeyExW(root, subKey, 0, access, key.Receive()) != ERROR_SUCCESS) break;
  }
  key.Reset();
  return deleteKey(view64, subKey, root);
}

}  // namespace

void ScopedRegKey::Reset(HKEY key) {
  if (key_ && !isPredefined(key_)) RegCloseKey(key_);
  key_ = key;
}

REGSAM OxRegAccess(REGSAM base, bool view64) {
  if (!OxIsOs64Bit()) return base;
  return base | (view64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY);
}

uint32_t OxRegWriteValue(HKEY root, const wchar_t* subKey, const wchar_t* valueName, DWORD type,
                         const void* data, DWORD byteCount, bool view64) {
  if (!subKey || !*subKey || subKey[0] == L'\\') return OX_E_FAIL;
  REGSAM access = OxRegAccess(KEY_ALL_ACCESS, view64);
  // Every key on the way, from the left, so that a missing parent is made
  // before its child.
  size_t total = wcslen(subKey);
  for (size_t end = 0; end <= total; ++end) {
    if (subKey[end] != L'\\' && subKey[end] != L'\0') continue;
    // A longer prefix would be cut into the name of some other key.
    if (end > 519) return ERROR_FILENAME_EXCED_RANGE;
    std::wstring prefix(subKey, end);
    ScopedRegKey key;
    if (RegOpenKeyExW(root, prefix.c_str(), 0, access, key.Receive()) == ERROR_SUCCESS) continue;
    LONG created = RegCreateKeyExW(root, prefix.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                                   key.Receive(), nullptr);
    if (created != ERROR_SUCCESS) return noted(L"RegCreateKeyExW", created, root, prefix.c_str());
  }
  ScopedRegKey key;
  LONG opened = RegOpenKeyExW(root, subKey, 0, access, key.Receive());
  if (opened != ERROR_SUCCESS) return noted(L"RegOpenKeyExW", opened, root, subKey);
  return noted(L"RegSetValueExW",
               RegSetValueExW(key.Get(), valueName, 0, type, static_cast<const BYTE*>(data), byteCount), root,
               subKey, valueName ? valueName : L"");
}

uint32_t OxRegWriteText(const OxRegLocation* location, const wchar_t* text) {
  if (!location) return OX_E_INVALID_ARG;
  if (!text) text = L"";
  // With its terminating null, as REG_SZ asks: a reader that queries the
  // value gets a terminated string.
  DWORD bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
  return OxRegWriteValue(location->root, location->subKey, location->valueName, REG_SZ, text, bytes,
                         location->view64);
}

uint32_t OxRegWriteNumber(const OxRegLocation* location, uint32_t number) {
  if (!location) return OX_E_INVALID_ARG;
  return OxRegWriteValue(location->root, location->subKey, location->valueName, REG_DWORD, &number,
                         sizeof number, location->view64);
}

uint32_t OxRegWriteBinary(const OxRegLocation* location, DWORD byteCount, const void* bytes) {
  if (!location) return OX_E_INVALID_ARG;
  if (!bytes) byteCount = 0;
  return OxRegWriteValue(location->root, location->subKey, location->valueName, REG_BINARY, bytes, byteCount,
                         location->view64);
}

uint32_t OxRegReadValue(bool view64, HKEY root, const wchar_t* subKey, const wchar_t* valueName, void* buffer,
                        DWORD* byteCount) {
  ScopedRegKey key;
  LONG opened = RegOpenKeyExW(root, subKey, 0, OxRegAccess(KEY_READ, view64), key.Receive());
  if (opened != ERROR_SUCCESS) return static_cast<uint32_t>(opened);
  return static_cast<uint32_t>(
      RegQueryValueExW(key.Get(), valueName, nullptr, nullptr, static_cast<BYTE*>(buffer), byteCount));
}

uint32_t OxRegReadText(const OxRegLocation* location, wchar_t* buffer, DWORD* count) {
  if (!location || !count) return OX_E_INVALID_ARG;
  std::vector<BYTE> work(8192, 0);
  DWORD bytes = static_cast<DWORD>(work.size());
  uint32_t read = OxRegReadValue(location->view64, location->root, location->subKey, location->valueName,
                                 work.data(), &bytes);
  if (read != OX_OK) return read;
  // A stored terminator is the terminator of the answer, not a character of
  // it: texts written with and without one read back the same.
  DWORD units = bytes / 2;
  const wchar_t* text = reinterpret_cast<const wchar_t*>(work.data());
  while (units > 0 && bytes % 2 == 0 && text[units - 1] == L'\0') {
    --units;
    bytes -= 2;
  }
  DWORD needed = bytes == 0 ? 0 : (bytes + 1) / 2 + 1;
  if (buffer) {
    if (*count < needed) {
      *count = needed;
      return OX_E_BUFFER_TOO_SMALL;
    }
    memset(buffer, 0, *count * sizeof(wchar_t));
    memcpy(buffer, work.data(), bytes);
  }
  *count = needed;
  return OX_OK;
}

uint32_t OxRegDeleteValue(const OxRegLocation* location) {
  if (!location || !location->valueName || !*location->valueName) return OX_E_INVALID_ARG;
  ScopedRegKey key;
  LONG opened = RegOpenKeyExW(location->root, location->subKey, 0,
                              OxRegAccess(KEY_ALL_ACCESS, location->view64), key.Receive());
  if (opened != ERROR_SUCCESS) return noted(L"RegOpenKeyExW", opened, location->root, location->subKey);
  return noted(L"RegDeleteValueW", RegDeleteValueW(key.Get(), location->valueName), location->root,
               location->subKey, location->valueName);
}

uint32_t OxRegDeleteKey(bool view64, const wchar_t* subKey, HKEY root) {
  if (!mayDelete(root, subKey)) return OX_E_INVALID_ARG;
  return deleteKey(view64, subKey, root);
}

uint32_t OxRegDeleteKeyTree(HKEY root, const wchar_t* subKey, bool view64) {
  if (!mayDelete(root, subKey)) return OX_E_INVALID_ARG;
  return deleteKeyTree(root, subKey, view64);
}

uint32_t OxRegDeleteKeyTree(const OxRegLocation* location) {
  if (!location) return OX_E_INVALID_ARG;
  return OxRegDeleteKeyTree(location->root, location->subKey, location->view64);
}
