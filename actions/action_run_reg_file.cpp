#include "actions/action_run_reg_file.h"

#include <windows.h>

#include <cwchar>

#include "actions/process/ox_process.h"
#include "engine/result_codes.h"
#include "script/ox_xml_config_item.h"
#include "support/ox_common.h"

uint32_t COxActionRunRegFile::ReadAttributes(const COxXmlConfigItem& item) {
  uint32_t result = ReadRequiredText(item, "Src", &path_);
  if (result != OX_OK) return result;
  view64_ = item.GetAttributeBool("Key64", 0);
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
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_FILE_NOT_FOUND;

  wchar_t editor[MAX_PATH];
  UINT windowsLength = GetSystemWindowsDirectoryW(editor, MAX_PATH);
  if (windowsLength == 0 || windowsLength >= MAX_PATH) return GetLastError() ? GetLastError() : ERROR_PATH_NOT_FOUND;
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
  return OxRunProgram(editor, parameters, 1, INFINITE, systemFolder);
}
