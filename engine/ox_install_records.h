// What the engine itself leaves in the registry for an installed product,
// all under HKEY_LOCAL_MACHINE in the 32-bit view (the view the version check
// and the installed-programs list of a 32-bit product read):
//   - the folder it installed to, under "SOFTWARE\OxSetupNew\Products\<code>"
//     ("InstallDir"), which the uninstall reads back into $(InstallDir);
//   - when the script asks for it, the standard uninstall record under
//     "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<code>", which
//     deployment tools read to detect the product.
#pragma once

#include <stdint.h>

#include <string>

extern const wchar_t kOxUninstallKeyPrefix[];     // "SOFTWARE\...\Uninstall\"
extern const wchar_t kOxFolderRecordKeyPrefix[];  // "SOFTWARE\OxSetupNew\Products\"

// A product code can name a registry key: not empty, no backslash, fits.
bool OxProductCodeNamesKey(const wchar_t* productCode);

uint32_t OxWriteInstallFolderRecord(const wchar_t* productCode, const wchar_t* folder);
// ERROR_FILE_NOT_FOUND when the product has no record.
uint32_t OxReadInstallFolderRecord(const wchar_t* productCode, std::wstring* folder);
// A missing record is no failure.
uint32_t OxRemoveInstallFolderRecord(const wchar_t* productCode);

struct OxUninstallRecord {
  std::wstring productCode;
  std::wstring displayName;
  std::wstring displayVersion;
  std::wstring publisher;
  std::wstring installLocation;
  std::wstring displayIcon;
  std::wstring uninstaller;  // the installed uninstall.exe, unquoted
  uint32_t estimatedSizeKb = 0;
  std::wstring installDate;   // yyyymmdd
  std::wstring urlInfoAbout;  // written only when not empty
};

// Sets the record's values; values the script wrote there itself stay.
uint32_t OxWriteUninstallRecord(const OxUninstallRecord& record);
// Removes the whole key; a missing key is no failure.
uint32_t OxRemoveUninstallRecord(const wchar_t* productCode);

// Today as yyyymmdd, local time.
std::wstring OxInstallDateToday();
// Kilobytes for an installed size, rounded up.
uint32_t OxKilobytesOf(uint64_t bytes);
