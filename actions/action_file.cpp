#include "actions/action_file.h"

#include <windows.h>
#include <shlwapi.h>

#include <cwchar>
#include <string>
#include <vector>

#include "actions/fs/ox_copy_package.h"
#include "actions/fs/ox_create_directory_tree.h"
#include "actions/fs/ox_fs.h"
#include "actions/process/ox_process.h"
#include "engine/ox_setup_info.h"
#include "engine/result_codes.h"
#include "package/ox_package_files.h"
#include "script/ox_xml_config_item.h"
#include "support/ox_common.h"

namespace {

bool EndsWith(const wchar_t* text, wchar_t last) {
  size_t length = wcslen(text);
  return length > 0 && text[length - 1] == last;
}

std::u16string PackageText(const wchar_t* text) {
  return std::u16string(text, text + wcslen(text));
}

FILETIME FileTimeOf(uint64_t value) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(value);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}

// Directories handed to OxCreateDirectoryTree end with a backslash: without
// one, a folder such as "Tool 2.0" would be taken for a file name.
bool AppendBackslash(wchar_t* path, size_t capacity) {
  return EndsWith(path, L'\\') || OxStrCatW(path, capacity, L"\\");
}

}  // namespace

uint32_t COxActionFile::ReadAttributes(const COxXmlConfigItem& item) {
  uint32_t result = ReadRequiredText(item, "Dest", &destination_);
  if (result != OX_OK) return result;
  result = ReadRequiredText(item, "Src", &source_);
  if (result != OX_OK) return result;
  register_ = item.GetAttributeBool("Register", 0);
  compareVersions_ = item.GetAttributeBool("CmpVer", 0);
  return OX_OK;
}

uint32_t COxActionFile::FillDescription(COxText* text) {
  text->Replace(L"$[src]", source_.Wide());
  text->Replace(L"$[dest]", destination_.Wide());
  // Unlike the notes of the other actions, these two begin without a blank.
  if (register_) text->AppendWide(L"Register=\"True\"", text->CodePage());
  if (compareVersions_) text->AppendWide(L"CmpVer=\"True\"", text->CodePage());
  return OX_OK;
}

uint32_t COxActionFile::Run(COxSetupInfo* setup) {
  const wchar_t* source = source_.Wide();
  if (EndsWith(source, L'*') || EndsWith(source, L'\\')) return CopyTree(setup);
  return CopySingleFile(setup);
}

uint32_t COxActionFile::CopyTree(COxSetupInfo* setup) {
  wchar_t source[MAX_PATH];
  wchar_t destination[MAX_PATH];
  // A cut path would name another folder: refuse it instead.
  if (!OxStrCopyW(source, MAX_PATH, source_.Wide()) || !OxStrCopyW(destination, MAX_PATH - 1, destination_.Wide()))
    return ERROR_FILENAME_EXCED_RANGE;

  // "Src\*" pairs with "Dest\*"; a destination written without the star is a
  // folder name and keeps its last character.
  if (EndsWith(source, L'*')) {
    source[wcslen(source) - 1] = L'\0';
    if (EndsWith(destination, L'*')) destination[wcslen(destination) - 1] = L'\0';
  }

  // A folder of the package that only this step copies is written straight
  // from the package; it is not on disk.
  std::vector<OxTreeItem> items;
  const OxPackageFiles* package = setup ? setup->packageFiles : nullptr;
  const bool direct = package && package->plan->DirectTree(PackageText(source), &items);

  // Refused before the destination is made: nothing of a refused copy stays.
  if (direct || PathFileExistsW(source)) {
    uint32_t refused = OxCheckTreeCopy(source, destination);
    if (refused != OX_OK) return refused;
  }
  if (!PathFileExistsW(destination)) {
    wchar_t folder[MAX_PATH];
    OxStrCopyW(folder, MAX_PATH, destination);
    if (!AppendBackslash(folder, MAX_PATH)) return ERROR_FILENAME_EXCED_RANGE;
    uint32_t result = OxCreateDirectoryTree(folder);
    if (result != OX_OK) return result;
  }

  int rebootRequired = 0;
  uint32_t result = OX_OK;
  if (direct)
    result = OxCopyPackageTree(*package->source, items, destination, FileTimeOf(package->writeTime),
                               &rebootRequired);
  else
    result = OxCopyDirectoryTree(source, destination, &rebootRequired);
  if (rebootRequired && setup) setup->rebootRequired = 1;
  return result;
}

uint32_t COxActionFile::CopySingleFile(COxSetupInfo* setup) {
  const wchar_t* destination = destination_.Wide();
  wchar_t parent[MAX_PATH];
  if (!OxStrCopyW(parent, MAX_PATH, destination)) return ERROR_FILENAME_EXCED_RANGE;
  if (!PathRemoveFileSpecW(parent)) return OX_E_INVALID_DATA;
  if (!AppendBackslash(parent, MAX_PATH)) return ERROR_FILENAME_EXCED_RANGE;
  uint32_t result = OxCreateDirectoryTree(parent);
  if (result != OX_OK) return result;

  int rebootRequired = 0;
  const OxPackageFiles* package = setup ? setup->packageFiles : nullptr;
  const long entry = package ? package->plan->DirectFile(PackageText(source_.Wide())) : -1;
  if (entry >= 0) {
    const OxPackageCopySource bytes(*package->source, package->source->Entries()[entry],
                                    FileTimeOf(package->writeTime));
    result = OxCopyFileReplaceFrom(destination, bytes, compareVersions_ ? 1 : 0, &rebootRequired);
  } else {
    result = OxCopyFileReplace(destination, source_.Wide(), compareVersions_ ? 1 : 0, &rebootRequired);
  }
  if (rebootRequired && setup) setup->rebootRequired = 1;
  if (result != OX_OK) return result;

  // A kept newer file is registered too: the copy answered success. The
  // registration's own outcome is not read.
  if (register_) return OxRegisterServer(destination);
  return OX_OK;
}
