#include "actions/action_create_shortcut.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cwchar>

#include "actions/ox_com.h"
#include "core/result_codes.h"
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

bool AppendPart(wchar_t* path, size_t capacity, const wchar_t* part) {
  if (!*part) return true;
  if (*path && !EndsWith(path, L'\\') && !OxStrCatW(path, capacity, L"\\")) return false;
  return OxStrCatW(path, capacity, part) != 0;
}

bool HasLinkExtension(const wchar_t* name) {
  size_t length = wcslen(name);
  return length >= 4 && _wcsicmp(name + length - 4, L".lnk") == 0;
}

}  // namespace

uint32_t COxActionCreateShortcut::ReadAttributes(const COxXmlConfigItem& item) {
  uint32_t result = ReadRequiredText(item, "RootPath", &rootPath_);
  if (result != OX_OK) return result;
  result = ReadRequiredText(item, "Name", &name_);
  if (result != OX_OK) return result;
  result = ReadRequiredText(item, "Src", &target_);
  if (result != OX_OK) return result;
  ReadOptionalText(item, "SubDirName", &subDirectory_);
  ReadOptionalText(item, "Icon", &icon_);
  ReadOptionalText(item, "CmdLine", &arguments_);
  iconIndex_ = item.GetAttributeUInt("Index");
  return OX_OK;
}

uint32_t COxActionCreateShortcut::FillDescription(COxText* text) {
  // As written: an empty subfolder leaves two backslashes in a row.
  COxText path;
  path.Assign(rootPath_);
  path.AppendWide(L"\\", path.CodePage());
  path.AppendWide(subDirectory_.Wide(), path.CodePage());
  path.AppendWide(L"\\", path.CodePage());
  path.AppendWide(name_.Wide(), path.CodePage());
  text->Replace(L"$[path]", path.Wide());
  return OX_OK;
}

uint32_t COxActionCreateShortcut::Run(COxSetupInfo*) {
  uint32_t result = CreateShortcut();
  // Also after a failure: the shell may have seen part of it.
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return result;
}

uint32_t COxActionCreateShortcut::CreateShortcut() {
  // The folder ends with a backslash so that a subfolder named like a file
  // ("Tool 2.0") is created rather than taken for a file name.
  wchar_t folder[MAX_PATH] = L"";
  if (!AppendPart(folder, MAX_PATH, rootPath_.Wide()) || !AppendPart(folder, MAX_PATH, subDirectory_.Wide()))
    return ERROR_FILENAME_EXCED_RANGE;
  if (!EndsWith(folder, L'\\') && !OxStrCatW(folder, MAX_PATH, L"\\")) return ERROR_FILENAME_EXCED_RANGE;
  uint32_t result = OxCreateDirectoryTree(folder);
  if (result != OX_OK) return result;

  wchar_t shortcutFile[MAX_PATH];
  OxStrCopyW(shortcutFile, MAX_PATH, folder);
  if (!OxStrCatW(shortcutFile, MAX_PATH, name_.Wide())) return ERROR_FILENAME_EXCED_RANGE;
  if (!HasLinkExtension(shortcutFile) && !OxStrCatW(shortcutFile, MAX_PATH, L".lnk"))
    return ERROR_FILENAME_EXCED_RANGE;

  // The target's folder; a target without one is its own working folder.
  wchar_t workingDirectory[MAX_PATH];
  if (!OxStrCopyW(workingDirectory, MAX_PATH, target_.Wide())) return ERROR_FILENAME_EXCED_RANGE;
  wchar_t* lastBackslash = wcsrchr(workingDirectory, L'\\');
  if (lastBackslash) *lastBackslash = L'\0';

  return SaveLink(shortcutFile, workingDirectory);
}

namespace {

// A failed call of the shell link is noted with the path it was given.
uint32_t Noted(const wchar_t* call, const wchar_t* path, HRESULT hr) {
  OxNoteFailedCall(call, path, static_cast<uint32_t>(hr));
  return static_cast<uint32_t>(hr);
}

}  // namespace

uint32_t COxActionCreateShortcut::SaveLink(const wchar_t* shortcutFile, const wchar_t* workingDirectory) {
  OxScopedComApartment com;
  if (!com.Usable()) return static_cast<uint32_t>(com.Result());

  OxComPtr<IShellLinkW> link;
  HRESULT hr =
      CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.ReceiveVoid());
  if (FAILED(hr)) return Noted(L"CoCreateInstance", shortcutFile, hr);

  // A part the link refuses fails the action: saved without it, the
  // shortcut would exist but not do what the script says.
  if (FAILED(hr = link->SetPath(target_.Wide()))) return Noted(L"IShellLinkW::SetPath", target_.Wide(), hr);
  if (FAILED(hr = link->SetWorkingDirectory(workingDirectory))) return static_cast<uint32_t>(hr);
  if (FAILED(hr = link->SetShowCmd(SW_SHOW))) return static_cast<uint32_t>(hr);
  hr = link->SetIconLocation(icon_.IsEmpty() ? target_.Wide() : icon_.Wide(), static_cast<int>(iconIndex_));
  if (FAILED(hr)) return static_cast<uint32_t>(hr);
  if (!arguments_.IsEmpty() && FAILED(hr = link->SetArguments(arguments_.Wide())))
    return static_cast<uint32_t>(hr);

  OxComPtr<IPersistFile> persist;
  hr = link->QueryInterface(IID_IPersistFile, persist.ReceiveVoid());
  if (FAILED(hr)) return static_cast<uint32_t>(hr);
  // The link file as any installed file: kept for a rollback, or noted new.
  if (GetFileAttributesW(shortcutFile) == INVALID_FILE_ATTRIBUTES) {
    OxUndoNoteCreatedFile(shortcutFile);
  } else {
    OxUndoBackupBeforeReplace(shortcutFile);
  }
  hr = persist->Save(shortcutFile, TRUE);
  if (FAILED(hr)) return Noted(L"IPersistFile::Save", shortcutFile, hr);
  return OX_OK;
}
