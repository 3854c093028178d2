#include "actions/undo/ox_pending_renames.h"

#include <windows.h>

#include "actions/registry/ox_registry.h"

namespace {

const wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const wchar_t kValueName[] = L"PendingFileRenameOperations";

// The list is a multi-string of pairs; a target starting with '!' replaces.
OxPendingRenames Split(const std::vector<wchar_t>& data) {
  std::vector<std::wstring> texts;
  size_t at = 0;
  while (at < data.size()) {
    size_t end = at;
    while (end < data.size() && data[end] != L'\0') ++end;
    texts.emplace_back(data.begin() + at, data.begin() + end);
    at = end + 1;
  }
  // The list ends with an empty text; an empty target inside it is a delete.
  while (!texts.empty() && texts.back().empty() && texts.size() % 2 == 1) texts.pop_back();
  OxPendingRenames pairs;
  for (size_t i = 0; i + 1 < texts.size(); i += 2) pairs.emplace_back(texts[i], texts[i + 1]);
  return pairs;
}

}  // namespace

OxPendingRenames OxReadPendingRenames() {
  ScopedRegKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, OxRegAccess(KEY_READ, 1), key.Receive()) !=
      ERROR_SUCCESS)
    return OxPendingRenames();
  DWORD type = 0, length = 0;
  if (RegQueryValueExW(key.Get(), kValueName, nullptr, &type, nullptr, &length) != ERROR_SUCCESS ||
      length == 0)
    return OxPendingRenames();
  std::vector<wchar_t> data(length / sizeof(wchar_t) + 1);
  if (RegQueryValueExW(key.Get(), kValueName, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                       &length) != ERROR_SUCCESS)
    return OxPendingRenames();
  data.resize(length / sizeof(wchar_t));
  return Split(data);
}

OxPendingRenames OxAddedPendingRenames(const OxPendingRenames& before, const OxPendingRenames& after) {
  std::vector<bool> matched(before.size(), false);
  OxPendingRenames added;
  for (const auto& pair : after) {
    bool found = false;
    for (size_t i = 0; i < before.size() && !found; ++i) {
      if (!matched[i] && before[i] == pair) found = matched[i] = true;
    }
    if (!found) added.push_back(pair);
  }
  return added;
}

uint32_t OxRemovePendingRename(const std::wstring& source, const std::wstring& target) {
  OxPendingRenames pairs = OxReadPendingRenames();
  bool removed = false;
  for (auto it = pairs.begin(); it != pairs.end(); ++it) {
    if (it->first == source && it->second == target) {
      pairs.erase(it);
      removed = true;
      break;
    }
  }
  if (!removed) return ERROR_SUCCESS;
  ScopedRegKey key;
  LONG rc =
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, OxRegAccess(KEY_SET_VALUE, 1), key.Receive());
  if (rc != ERROR_SUCCESS) return static_cast<uint32_t>(rc);
  if (pairs.empty()) return static_cast<uint32_t>(RegDeleteValueW(key.Get(), kValueName));
  std::vector<wchar_t> data;
  for (const auto& pair : pairs) {
    data.insert(data.end(), pair.first.begin(), pair.first.end());
    data.push_back(L'\0');
    data.insert(data.end(), pair.second.begin(), pair.second.end());
    data.push_back(L'\0');
  }
  data.push_back(L'\0');
  return static_cast<uint32_t>(RegSetValueExW(key.Get(), kValueName, 0, REG_MULTI_SZ,
                                              reinterpret_cast<const BYTE*>(data.data()),
                                              static_cast<DWORD>(data.size() * sizeof(wchar_t))));
}
