#include "actions/action_run_reg_file.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "actions/action_add_register.h"
#include "actions/process/ox_process.h"
#include "actions/undo/ox_reg_file_parse.h"
#include "actions/undo/ox_undo_registry.h"
#include "core/result_codes.h"
#include "script/ox_xml_config_item.h"
#include "support/ox_common.h"
#include "support/ox_failure_context.h"
#include "support/ox_undo_recorder.h"

namespace {

// The file's characters: UTF-16 with its byte-order mark, UTF-8 with its
// mark, else the system's ANSI code page (how the editor reads REGEDIT4).
bool ReadRegText(const wchar_t* path, std::wstring* text) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(file, nullptr);
  std::vector<char> bytes(size == INVALID_FILE_SIZE ? 0 : size);
  DWORD read = 0;
  const bool ok = size != INVALID_FILE_SIZE &&
                  (size == 0 || ReadFile(file, bytes.data(), size, &read, nullptr)) && read == size;
  CloseHandle(file);
  if (!ok) return false;
  if (size >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE) {
    text->assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (size - 2) / 2);
    return true;
  }
  UINT codePage = CP_ACP;
  size_t start = 0;
  if (size >= 3 && static_cast<uint8_t>(bytes[0]) == 0xEF && static_cast<uint8_t>(bytes[1]) == 0xBB &&
      static_cast<uint8_t>(bytes[2]) == 0xBF) {
    codePage = CP_UTF8;
    start = 3;
  }
  const int length = static_cast<int>(size - start);
  if (length == 0) {
    text->clear();
    return true;
  }
  const int units = MultiByteToWideChar(codePage, 0, bytes.data() + start, length, nullptr, 0);
  if (units <= 0) return false;
  text->resize(units);
  MultiByteToWideChar(codePage, 0, bytes.data() + start, length, &(*text)[0], units);
  return true;
}

// Before an import that a rollback may have to undo: the state of every key
// and value the file touches. A file that is no registry script fails the
// step here, before the editor changes anything.
uint32_t NoteTouchedState(const wchar_t* file, bool view64) {
  if (!OxActiveUndoRecorder()) return OX_OK;
  std::wstring text;
  if (!ReadRegText(file, &text)) return OX_E_READ_FAILED;
  OxRegFileContent content;
  size_t badLine = 0;
  if (!OxParseRegFile(text, &content, &badLine)) return OX_E_INVALID_DATA;
  const int view = view64 && OxIsOs64Bit() ? 1 : 0;
  for (const OxRegFileKey& key : content.keys) {
    std::wstring rootName, subKey;
    OxSplitRegRoot(key.path, &rootName, &subKey);
    HKEY root = OxRegistryRootFromName(rootName.c_str());
    if (!root || subKey.empty()) continue;
    if (key.deleted) {
      OxUndoNoteRegTree(root, subKey.c_str(), view);
    } else {
      OxUndoNoteRegKeyPath(root, subKey.c_str(), view);
    }
  }
  for (const OxRegFileValue& value : content.values) {
    std::wstring rootName, subKey;
    OxSplitRegRoot(value.keyPath, &rootName, &subKey);
    HKEY root = OxRegistryRootFromName(rootName.c_str());
    if (!root || subKey.empty()) continue;
    OxUndoNoteRegValue(root, subKey.c_str(), value.name.c_str(), view);
  }
  return OX_OK;
}

}  // namespace

uint32_t COxActionRunRegFile::ReadAttributes(const COxXmlConfigItem& item) {
  uint32_t result = ReadRequiredText(item, "Src", &path_);
  if (result != OX_OK) return result;
  view64_ = item.GetAttributeBool("Key64", false);
  return OX_OK;
}

uint32_t COxActionRunRegFile::FillDescription(COxText* text) {
  text->Replace(L"$[src]", path_.Wide());
  return OX_OK;
}

uint32_t COxActionRunRegFile::Run(COxSetupInfo*) {
  // The script may have quoted the path itself; the file is the text inside.
  const wchar_t* given = path_.Wide();
  size_t length = wcslen(given);
  bool quoted = length >= 2 && given[0] == L'"' && given[length - 1] == L'"';
  wchar_t file[MAX_PATH];
  if (length - (quoted ? 2 : 0) >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  wmemcpy(file, given + (quoted ? 1 : 0), length - (quoted ? 2 : 0));
  file[length - (quoted ? 2 : 0)] = L'\0';

  DWORD attributes = GetFileAttributesW(file);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return ERROR_FILE_NOT_FOUND;

  const uint32_t noted = NoteTouchedState(file, view64_);
  if (noted != OX_OK) return noted;

  wchar_t editor[MAX_PATH];
  UINT windowsLength = GetSystemWindowsDirectoryW(editor, MAX_PATH);
  if (windowsLength == 0 || windowsLength >= MAX_PATH) return OxLastErrorOr(ERROR_PATH_NOT_FOUND);
  const wchar_t* editorName = (OxIsOs64Bit() && !view64_) ? L"\\SysWOW64\\regedit.exe" : L"\\regedit.exe";
  if (!OxStrCatW(editor, MAX_PATH, editorName)) return ERROR_FILENAME_EXCED_RANGE;

  // The editor runs in the system folder (nothing it looks up by a bare name
  // may come from the installer's folder), so it is given the full path.
  wchar_t fullPath[MAX_PATH];
  const DWORD fullLength = GetFullPathNameW(file, MAX_PATH, fullPath, nullptr);
  if (fullLength == 0 || fullLength >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  wchar_t systemFolder[MAX_PATH];
  const UINT systemLength = GetSystemDirectoryW(systemFolder, MAX_PATH);
  if (systemLength == 0 || systemLength >= MAX_PATH) return ERROR_PATH_NOT_FOUND;

  // Quoted, so that a path with blanks reaches the editor as one argument.
  wchar_t parameters[MAX_PATH + 8];
  if (!OxFormatW(parameters, MAX_PATH + 8, L" /s \"%ls\"", fullPath)) return ERROR_FILENAME_EXCED_RANGE;
  return OxRunProgram(editor, parameters, true, INFINITE, systemFolder);
}
