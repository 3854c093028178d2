#include "actions/undo/ox_undo_registry.h"

#include <string>
#include <vector>

#include "actions/registry/ox_registry.h"

namespace {

uint32_t RootValue(HKEY root) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(root)); }
HKEY RootKey(uint32_t value) {
  return reinterpret_cast<HKEY>(static_cast<uintptr_t>(static_cast<int32_t>(value)));
}

bool KeyExists(HKEY root, const std::wstring& subKey, bool view64) {
  ScopedRegKey key;
  return RegOpenKeyExW(root, subKey.c_str(), 0, OxRegAccess(KEY_READ, view64), key.Receive()) ==
         ERROR_SUCCESS;
}

OxUndoEntry RegistryEntry(OxUndoKind kind, HKEY root, const std::wstring& subKey, bool view64) {
  OxUndoEntry entry;
  entry.kind = kind;
  entry.root = RootValue(root);
  entry.subKey = subKey;
  entry.view64 = view64;
  return entry;
}

void NoteValues(IOxUndoRecorder* recorder, HKEY root, const std::wstring& subKey, bool view64, HKEY key) {
  DWORD count = 0, longestName = 0, longestData = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName,
                       &longestData, nullptr, nullptr) != ERROR_SUCCESS) {
    return;
  }
  std::vector<wchar_t> name(longestName + 2);
  std::vector<uint8_t> data(longestData + 2);
  for (DWORD index = 0; index < count; ++index) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD dataLength = static_cast<DWORD>(data.size());
    DWORD type = 0;
    if (RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type, data.data(), &dataLength) !=
        ERROR_SUCCESS)
      continue;
    OxUndoEntry entry = RegistryEntry(OxUndoKind::kRegValue, root, subKey, view64);
    entry.valueName.assign(name.data(), nameLength);
    entry.existed = 1;
    entry.type = type;
    entry.bytes.assign(data.begin(), data.begin() + dataLength);
    recorder->Record(entry);
  }
}

void NoteTree(IOxUndoRecorder* recorder, HKEY root, const std::wstring& subKey, bool view64) {
  ScopedRegKey key;
  if (RegOpenKeyExW(root, subKey.c_str(), 0, OxRegAccess(KEY_READ, view64), key.Receive()) != ERROR_SUCCESS)
    return;
  recorder->Record(RegistryEntry(OxUndoKind::kRegKeyRestore, root, subKey, view64));
  NoteValues(recorder, root, subKey, view64, key.Get());
  std::vector<std::wstring> children;
  wchar_t child[256];
  for (DWORD index = 0;; ++index) {
    DWORD length = 256;
    if (RegEnumKeyExW(key.Get(), index, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    children.emplace_back(child, length);
  }
  for (const std::wstring& name : children) NoteTree(recorder, root, subKey + L"\\" + name, view64);
}

bool KeyIsEmpty(HKEY root, const std::wstring& subKey, bool view64) {
  ScopedRegKey key;
  if (RegOpenKeyExW(root, subKey.c_str(), 0, OxRegAccess(KEY_READ, view64), key.Receive()) != ERROR_SUCCESS)
    return false;
  DWORD subKeys = 0, values = 0;
  if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                       nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return false;
  return subKeys == 0 && values == 0;
}

}  // namespace

void OxUndoNoteRegKeyPath(HKEY root, const wchar_t* subKey, bool view64) {
  IOxUndoRecorder* recorder = OxActiveUndoRecorder();
  if (!recorder || !subKey) return;
  const std::wstring path = subKey;
  for (size_t at = 0; at <= path.size();) {
    size_t end = path.find(L'\\', at);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring prefix = path.substr(0, end);
    if (!prefix.empty() && !KeyExists(root, prefix, view64)) {
      recorder->Record(RegistryEntry(OxUndoKind::kRegKeyCreated, root, prefix, view64));
    }
    at = end + 1;
  }
}

void OxUndoNoteRegValue(HKEY root, const wchar_t* subKey, const wchar_t* valueName, bool view64) {
  IOxUndoRecorder* recorder = OxActiveUndoRecorder();
  if (!recorder || !subKey) return;
  OxUndoNoteRegKeyPath(root, subKey, view64);
  OxUndoEntry entry = RegistryEntry(OxUndoKind::kRegValue, root, subKey, view64);
  entry.valueName = valueName ? valueName : L"";
  ScopedRegKey key;
  if (RegOpenKeyExW(root, subKey, 0, OxRegAccess(KEY_READ, view64), key.Receive()) == ERROR_SUCCESS) {
    DWORD type = 0, length = 0;
    if (RegQueryValueExW(key.Get(), entry.valueName.c_str(), nullptr, &type, nullptr, &length) ==
        ERROR_SUCCESS) {
      entry.bytes.resize(length);
      if (RegQueryValueExW(key.Get(), entry.valueName.c_str(), nullptr, &type, entry.bytes.data(), &length) ==
          ERROR_SUCCESS) {
        entry.bytes.resize(length);
        entry.existed = 1;
        entry.type = type;
      } else {
        entry.bytes.clear();
      }
    }
  }
  recorder->Record(entry);
}

void OxUndoNoteRegTree(HKEY root, const wchar_t* subKey, bool view64) {
  IOxUndoRecorder* recorder = OxActiveUndoRecorder();
  if (!recorder || !subKey || !*subKey) return;
  NoteTree(recorder, root, subKey, view64);
}

uint32_t OxUndoApplyRegistry(const OxUndoEntry& entry) {
  const HKEY root = RootKey(entry.root);
  switch (entry.kind) {
    case OxUndoKind::kRegValue: {
      if (entry.existed) {
        ScopedRegKey key;
        LONG rc = RegCreateKeyExW(root, entry.subKey.c_str(), 0, nullptr, 0,
                                  OxRegAccess(KEY_SET_VALUE, entry.view64), nullptr, key.Receive(), nullptr);
        if (rc != ERROR_SUCCESS) return static_cast<uint32_t>(rc);
        return static_cast<uint32_t>(RegSetValueExW(key.Get(), entry.valueName.c_str(), 0, entry.type,
                                                    entry.bytes.empty() ? nullptr : entry.bytes.data(),
                                                    static_cast<DWORD>(entry.bytes.size())));
      }
      ScopedRegKey key;
      LONG rc = RegOpenKeyExW(root, entry.subKey.c_str(), 0, OxRegAccess(KEY_SET_VALUE, entry.view64),
                              key.Receive());
      if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;  // nothing there to take away
      if (rc != ERROR_SUCCESS) return static_cast<uint32_t>(rc);
      rc = RegDeleteValueW(key.Get(), entry.valueName.c_str());
      return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : static_cast<uint32_t>(rc);
    }
    case OxUndoKind::kRegKeyCreated:
      // Something that is not ours may have gone in since: then it stays.
      if (!KeyExists(root, entry.subKey, entry.view64) || !KeyIsEmpty(root, entry.subKey, entry.view64))
        return ERROR_SUCCESS;
      return OxRegDeleteKey(entry.view64, entry.subKey.c_str(), root);
    case OxUndoKind::kRegKeyRestore: {
      ScopedRegKey key;
      return static_cast<uint32_t>(RegCreateKeyExW(root, entry.subKey.c_str(), 0, nullptr, 0,
                                                   OxRegAccess(KEY_READ, entry.view64), nullptr,
                                                   key.Receive(), nullptr));
    }
    default:
      return ERROR_INVALID_PARAMETER;
  }
}
