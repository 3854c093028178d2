#include "actions/action_file.h"

#include <windows.h>
#include <shlwapi.h>

#include <cwchar>
#include <string>
#include <vector>

#include "actions/fs/ox_copy_package.h"
#include "actions/fs/ox_fs.h"
#include "actions/process/ox_process.h"
#include "core/result_codes.h"
#include "package/ox_package_files.h"
#include "script/ox_setup_info.h"
#include "script/ox_xml_config_item.h"
#include "support/ox_common.h"
#include "support/ox_create_directory_tree.h"
#include "support/ox_failure_context.h"
#include "support/ox_undo_recorder.h"

namespace {

bool EndsWith(const wchar_t* text, wchar_t last) {
  size_t length = wcslen(text);
  return length > 0 && text[length - 1] == last;
}

std::u16string PackageText(const wchar_t* text) { return std::u16string(text, text + wcslen(text)); }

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

bool HasExtension(const wchar_t* path, const wchar_t* extension) {
  const wchar_t* found = PathFindExtensionW(path);
  return found && OxStrICmpW(found, extension) == 0;
}

// What the uninstall record says about the install: how much it put on the
// disk, which program stands for the product, where its uninstaller is.
void NoteInstalledFile(COxSetupInfo* setup, const wchar_t* destination, uint64_t bytes) {
  if (!setup) return;
  setup->installedBytes += bytes;
  if (!HasExtension(destination, L".exe")) return;
  if (OxStrICmpW(PathFindFileNameW(destination), L"uninstall.exe") == 0) {
    if (setup->installedUninstaller.IsEmpty()) setup->installedUninstaller.AssignWide(destination);
  } else if (setup->firstInstalledProgram.IsEmpty()) {
    setup->firstInstalledProgram.AssignWide(destination);
  }
}

uint64_t FileSizeOf(const WIN32_FIND_DATAW& data) {
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The files of a copied tree, as they now are below destination: a folder's
// own files before its subfolders, so a program at the top is the first one.
void NoteInstalledTree(COxSetupInfo* setup, const std::wstring& source, const std::wstring& destination,
                       int depth = 0) {
  if (!setup || depth > 64) return;
  for (int pass = 0; pass < 2; ++pass) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((source + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
      const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      if (wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0) continue;
      if (pass == 0 && !folder) {
        NoteInstalledFile(setup, (destination + L"\\" + data.cFileName).c_str(), FileSizeOf(data));
      } else if (pass == 1 && folder && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        NoteInstalledTree(setup, source + L"\\" + data.cFileName, destination + L"\\" + data.cFileName,
                          depth + 1);
      }
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
}

// The files of a tree written straight from the package: they are not on
// disk below the work directory, the package's listing says what they are.
void NoteInstalledItems(COxSetupInfo* setup, const IOxPackageSource& package,
                        const std::vector<OxTreeItem>& items, const std::wstring& destination) {
  if (!setup) return;
  const std::vector<CFileInfo>& entries = package.Entries();
  // A folder's own files first, as the walk of a folder on disk notes them.
  for (int pass = 0; pass < 2; ++pass) {
    for (const OxTreeItem& item : items) {
      const CFileInfo& entry = entries[item.entry];
      if (entry.flags & OX_PACKAGE_DIRECTORY_FLAG) continue;
      const bool top = item.relativePath.find(u'\\') == std::u16string::npos;
      if (top != (pass == 0)) continue;
      const std::wstring relative(item.relativePath.begin(), item.relativePath.end());
      NoteInstalledFile(setup, (destination + L"\\" + relative).c_str(), entry.size);
    }
  }
}

std::wstring WithoutTrailingBackslash(const wchar_t* path) {
  std::wstring text = path;
  while (text.size() > 3 && text.back() == L'\\') text.pop_back();
  return text;
}

}  // namespace

uint32_t COxActionFile::ReadAttributes(const COxXmlConfigItem& item) {
  uint32_t result = ReadRequiredText(item, "Dest", &destination_);
  if (result != OX_OK) return result;
  result = ReadRequiredText(item, "Src", &source_);
  if (result != OX_OK) return result;
  register_ = item.GetAttributeBool("Register", false);
  compareVersions_ = item.GetAttributeBool("CmpVer", false);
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
  if (!OxStrCopyW(source, MAX_PATH, source_.Wide()) ||
      !OxStrCopyW(destination, MAX_PATH - 1, destination_.Wide()))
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
    if (result != OX_OK) {
      OxNoteFailure(L"creating the folder", folder, result);
      return result;
    }
  }

  bool rebootRequired = false;
  uint32_t result = OX_OK;
  if (direct)
    result = OxCopyPackageTree(*package->source, items, destination, FileTimeOf(package->writeTime),
                               &rebootRequired);
  else
    result = OxCopyDirectoryTree(source, destination, &rebootRequired);
  if (rebootRequired && setup) setup->rebootRequired = true;
  if (result != OX_OK) {
    const bool missing = !direct && !PathFileExistsW(source);
    OxNoteFailure(missing ? L"copying the folder: the source is missing" : L"copying the folder", source,
                  result);
    return result;
  }
  if (direct)
    NoteInstalledItems(setup, *package->source, items, WithoutTrailingBackslash(destination));
  else
    NoteInstalledTree(setup, WithoutTrailingBackslash(source), WithoutTrailingBackslash(destination));
  return result;
}

uint32_t COxActionFile::CopySingleFile(COxSetupInfo* setup) {
  const wchar_t* destination = destination_.Wide();
  wchar_t parent[MAX_PATH];
  if (!OxStrCopyW(parent, MAX_PATH, destination)) return ERROR_FILENAME_EXCED_RANGE;
  if (!PathRemoveFileSpecW(parent)) return OX_E_INVALID_DATA;
  if (!AppendBackslash(parent, MAX_PATH)) return ERROR_FILENAME_EXCED_RANGE;
  uint32_t result = OxCreateDirectoryTree(parent);
  if (result != OX_OK) {
    OxNoteFailure(L"creating the folder", parent, result);
    return result;
  }

  bool rebootRequired = false;
  const OxPackageFiles* package = setup ? setup->packageFiles : nullptr;
  const long entry = package ? package->plan->DirectFile(PackageText(source_.Wide())) : -1;
  if (entry >= 0) {
    const OxPackageCopySource bytes(*package->source, package->source->Entries()[entry],
                                    FileTimeOf(package->writeTime));
    result = OxCopyFileReplaceFrom(destination, bytes, compareVersions_ ? 1 : 0, &rebootRequired);
  } else {
    result = OxCopyFileReplace(destination, source_.Wide(), compareVersions_ ? 1 : 0, &rebootRequired);
  }
  if (rebootRequired && setup) setup->rebootRequired = true;
  if (result != OX_OK) {
    // The source names the package's file: that it is missing is the news.
    const bool missing = entry < 0 && !PathFileExistsW(source_.Wide());
    OxNoteFailure(missing ? L"copying: the source file is missing" : L"copying the file", source_.Wide(),
                  result);
    if (!missing) {
      wchar_t detail[MAX_PATH + 8];
      OxFormatW(detail, MAX_PATH + 8, L"to %ls", destination);
      OxNoteFailureDetail(detail);
    }
    return result;
  }
  WIN32_FILE_ATTRIBUTE_DATA attributes = {};
  if (entry >= 0) {
    NoteInstalledFile(setup, destination, package->source->Entries()[entry].size);
  } else if (GetFileAttributesExW(source_.Wide(), GetFileExInfoStandard, &attributes)) {
    const uint64_t bytes = (static_cast<uint64_t>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
    NoteInstalledFile(setup, destination, bytes);
  }

  // A kept newer file is registered too: the copy answered success. The
  // registration's own outcome is not read.
  if (register_) {
    if (IOxUndoRecorder* recorder = OxActiveUndoRecorder()) {
      // What a server writes when it registers itself is its own business:
      // the engine cannot know it, so a rollback cannot take it back.
      OxUndoEntry entry;
      entry.kind = OxUndoKind::kNote;
      entry.path =
          std::wstring(L"the registration of ") + destination + L" (Register=\"true\") is not undone";
      recorder->Record(entry);
    }
    return OxRegisterServer(destination);
  }
  return OX_OK;
}
