#include "engine/ox_install_records.h"

#include <windows.h>

#include <cwchar>

#include "actions/registry/ox_registry.h"
#include "core/result_codes.h"
#include "support/ox_common.h"

const wchar_t kOxUninstallKeyPrefix[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const wchar_t kOxFolderRecordKeyPrefix[] = L"SOFTWARE\\OxSetupNew\\Products\\";

namespace {

const wchar_t kFolderValue[] = L"InstallDir";
const int kView32 = 0;
// Registry key names are at most 255 characters.
const size_t kMaxKeyName = 255;

std::wstring KeyOf(const wchar_t* prefix, const wchar_t* productCode) {
  return std::wstring(prefix) + productCode;
}

uint32_t WriteText(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  const OxRegLocation location = {HKEY_LOCAL_MACHINE, key.c_str(), name, kView32};
  return OxRegWriteText(&location, value.c_str());
}

uint32_t WriteNumber(const std::wstring& key, const wchar_t* name, uint32_t value) {
  const OxRegLocation location = {HKEY_LOCAL_MACHINE, key.c_str(), name, kView32};
  return OxRegWriteNumber(&location, value);
}

uint32_t RemoveTree(const std::wstring& key) {
  const uint32_t rc = OxRegDeleteKeyTree(HKEY_LOCAL_MACHINE, key.c_str(), kView32);
  return rc == ERROR_FILE_NOT_FOUND ? OX_OK : rc;
}

}  // namespace

bool OxProductCodeNamesKey(const wchar_t* productCode) {
  if (!productCode || !*productCode) return false;
  const size_t length = wcslen(productCode);
  return length <= kMaxKeyName && !wcschr(productCode, L'\\');
}

uint32_t OxWriteInstallFolderRecord(const wchar_t* productCode, const wchar_t* folder) {
  if (!OxProductCodeNamesKey(productCode) || !folder || !*folder) return OX_E_INVALID_ARG;
  return WriteText(KeyOf(kOxFolderRecordKeyPrefix, productCode), kFolderValue, folder);
}

uint32_t OxReadInstallFolderRecord(const wchar_t* productCode, std::wstring* folder) {
  if (!OxProductCodeNamesKey(productCode) || !folder) return OX_E_INVALID_ARG;
  const std::wstring key = KeyOf(kOxFolderRecordKeyPrefix, productCode);
  const OxRegLocation location = {HKEY_LOCAL_MACHINE, key.c_str(), kFolderValue, kView32};
  wchar_t text[MAX_PATH * 2] = {};
  DWORD count = MAX_PATH * 2;
  const uint32_t rc = OxRegReadText(&location, text, &count);
  if (rc != OX_OK) return rc;
  *folder = text;
  return OX_OK;
}

uint32_t OxRemoveInstallFolderRecord(const wchar_t* productCode) {
  if (!OxProductCodeNamesKey(productCode)) return OX_E_INVALID_ARG;
  const uint32_t rc = RemoveTree(KeyOf(kOxFolderRecordKeyPrefix, productCode));
  if (rc != OX_OK) return rc;
  // The engine's own keys go with their last product; a key that still holds
  // another product refuses the delete, which is what is wanted.
  OxRegDeleteKey(kView32, L"SOFTWARE\\OxSetupNew\\Products", HKEY_LOCAL_MACHINE);
  OxRegDeleteKey(kView32, L"SOFTWARE\\OxSetupNew", HKEY_LOCAL_MACHINE);
  return OX_OK;
}

uint32_t OxWriteUninstallRecord(const OxUninstallRecord& record) {
  if (!OxProductCodeNamesKey(record.productCode.c_str())) return OX_E_INVALID_ARG;
  const std::wstring key = KeyOf(kOxUninstallKeyPrefix, record.productCode.c_str());
  const std::wstring quoted = L"\"" + record.uninstaller + L"\"";
  const struct {
    const wchar_t* name;
    const std::wstring& value;
  } texts[] = {
      {L"DisplayName", record.displayName},       {L"DisplayVersion", record.displayVersion},
      {L"Publisher", record.publisher},           {L"InstallLocation", record.installLocation},
      {L"DisplayIcon", record.displayIcon},       {L"UninstallString", quoted},
      {L"QuietUninstallString", quoted + L" /S"}, {L"InstallDate", record.installDate},
  };
  for (const auto& text : texts) {
    const uint32_t rc = WriteText(key, text.name, text.value);
    if (rc != OX_OK) return rc;
  }
  if (!record.urlInfoAbout.empty()) {
    const uint32_t rc = WriteText(key, L"URLInfoAbout", record.urlInfoAbout);
    if (rc != OX_OK) return rc;
  }
  const struct {
    const wchar_t* name;
    uint32_t value;
  } numbers[] = {
      {L"EstimatedSize", record.estimatedSizeKb},
      {L"NoModify", 1},
      {L"NoRepair", 1},
  };
  for (const auto& number : numbers) {
    const uint32_t rc = WriteNumber(key, number.name, number.value);
    if (rc != OX_OK) return rc;
  }
  return OX_OK;
}

uint32_t OxRemoveUninstallRecord(const wchar_t* productCode) {
  if (!OxProductCodeNamesKey(productCode)) return OX_E_INVALID_ARG;
  return RemoveTree(KeyOf(kOxUninstallKeyPrefix, productCode));
}

std::wstring OxInstallDateToday() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  wchar_t text[16] = {};
  OxFormatW(text, 16, L"%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
  return text;
}

uint32_t OxKilobytesOf(uint64_t bytes) {
  const uint64_t kb = (bytes + 1023) / 1024;
  return kb > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(kb);
}
