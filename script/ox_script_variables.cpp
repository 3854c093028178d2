// Built-in variables and the expansion of $(name) references.
#include <windows.h>
#include <shlobj.h>

#include <string.h>

#include <string>

#include "script/ox_script_schema.h"
#include "script/ox_xml_config_script.h"
#include "script/ox_xml_escape.h"
#include "script/ox_xml_store.h"
#include "support/ox_common.h"
#include "support/ox_failure_context.h"
#include "support/ox_scoped.h"

namespace {

// Default locations, created when missing, with environment references left
// as the platform keeps them.
constexpr int kFolderFlags = CSIDL_FLAG_CREATE | CSIDL_FLAG_DONT_UNEXPAND;

bool FolderPath(int csidl, COxText* path) {
  wchar_t buffer[MAX_PATH] = {};
  HRESULT hr = SHGetFolderPathW(nullptr, csidl | kFolderFlags, nullptr, SHGFP_TYPE_DEFAULT, buffer);
  if (FAILED(hr) || buffer[0] == 0) return false;
  path->AssignWide(buffer);
  return !path->IsEmpty();
}

// The folder that holds the common desktop, with its trailing backslash.
bool ParentFolder(const COxText& path, COxText* parent) {
  const size_t ansiLength = strlen(path.Ansi());
  if (ansiLength < 1 || ansiLength > 259) return false;
  // Cut on the UTF-16 form: a double-byte ANSI code page may hold a backslash
  // byte inside a character.
  wchar_t buffer[MAX_PATH] = {};
  if (!OxStrCopyW(buffer, MAX_PATH, path.Wide())) return false;
  size_t length = wcslen(buffer);
  if (length > 0 && buffer[length - 1] == L'\\') buffer[--length] = 0;
  wchar_t* last = wcsrchr(buffer, L'\\');
  if (!last) return false;
  last[1] = 0;
  parent->AssignWide(buffer);
  return true;
}

// Appends count bytes when they leave room for the terminator.
bool AppendBytes(char* output, size_t capacity, size_t* used, const char* bytes, size_t count) {
  if (count >= capacity - *used) return false;
  memcpy(output + *used, bytes, count);
  *used += count;
  return true;
}

// Notes the failure with the reference at text (its first 64 bytes when it
// has no end).
void NoteReference(const wchar_t* what, const char* text) {
  OxReference reference;
  std::string shown;
  if (OxFindReference(text, &reference))
    shown = reference.end ? std::string(reference.begin, reference.end)
                          : std::string(reference.begin).substr(0, 64);
  COxText wide(shown.c_str(), OX_CP_UTF8);
  OxNoteFailure(what, wide.Wide(), OX_E_INVALID_DATA);
}

}  // namespace

bool COxXmlConfigScript::SetBuiltin(const char* name, const wchar_t* value) {
  char* bytes = nullptr;
  if (!OxWideToBytes(value, CodePage(), &bytes)) return false;
  const bool stored =
      OxStoreSet(variableStore_, name, bytes) == OX_OK && OxStoreSet(settingsStore_, name, bytes) == OX_OK;
  if (stored) builtinValues_[name] = bytes;
  OxFreeText(&bytes);
  return stored;
}

int32_t COxXmlConfigScript::SetBuiltinVariables(const char* workDirectory) {
  if (!workDirectory || !*workDirectory || !variableStore_ || !settingsStore_) return 0;
  const bool os64 = OxIsOs64Bit() != 0;
  COxText path;

  {
    // The program and system folders must be the real ones, not what the
    // 32-bit view of a 64-bit system shows.
    ScopedRedirectionOff redirection;

    if (!FolderPath(os64 ? CSIDL_PROGRAM_FILESX86 : CSIDL_PROGRAM_FILES, &path) ||
        !SetBuiltin("pf32", path.Wide()) || !SetBuiltin("pf", path.Wide()))
      return 0;

    if (!FolderPath(CSIDL_PROGRAM_FILES, &path)) return 0;
    // A 32-bit process is told the 32-bit folder even for CSIDL_PROGRAM_FILES.
    if (os64) path.Replace(L"Program Files (x86)", L"Program Files");
    if (!SetBuiltin("pf64", path.Wide())) return 0;

    if (!FolderPath(os64 ? CSIDL_SYSTEMX86 : CSIDL_SYSTEM, &path)) return 0;
    if (os64) {
      path.Replace(L"System32", L"SysWow64");
      path.Replace(L"system32", L"SysWow64");
    }
    if (!SetBuiltin("sys32", path.Wide()) || !SetBuiltin("sys", path.Wide())) return 0;

    if (!FolderPath(CSIDL_SYSTEM, &path)) return 0;
    if (os64) path.Replace(L"SysWow64", L"System32");
    if (!SetBuiltin("sys64", path.Wide())) return 0;
  }

  struct Folder {
    const char* name;
    int csidl;
  };
  const Folder beforeUserCommon[] = {
      {"win", CSIDL_WINDOWS},
      {"userappdata", CSIDL_APPDATA},
      {"commonappdata", CSIDL_COMMON_APPDATA},
  };
  for (const Folder& folder : beforeUserCommon) {
    if (!FolderPath(folder.csidl, &path) || !SetBuiltin(folder.name, path.Wide())) return 0;
  }

  COxText parent;
  if (!FolderPath(CSIDL_COMMON_DESKTOPDIRECTORY, &path) || !ParentFolder(path, &parent) ||
      !SetBuiltin("usercommon", parent.Wide()))
    return 0;

  const Folder programs[] = {
      {"userprograms", CSIDL_PROGRAMS},
      {"commonprograms", CSIDL_COMMON_PROGRAMS},
  };
  for (const Folder& folder : programs) {
    if (!FolderPath(folder.csidl, &path) || !SetBuiltin(folder.name, path.Wide())) return 0;
  }

  COxText workDir(workDirectory, OX_CP_ACP);
  if (workDir.IsEmpty() || !SetBuiltin("srcroot", workDir.Wide())) return 0;

  const Folder desktops[] = {
      {"userdesktop", CSIDL_DESKTOP},
      {"commondesktop", CSIDL_COMMON_DESKTOPDIRECTORY},
  };
  for (const Folder& folder : desktops) {
    if (!FolderPath(folder.csidl, &path) || !SetBuiltin(folder.name, path.Wide())) return 0;
  }

  wchar_t exePath[MAX_PATH] = {};
  if (GetModuleFileNameW(nullptr, exePath, MAX_PATH) == 0 || !SetBuiltin("srcexe", exePath)) return 0;

  wchar_t language[16] = {};
  OxFormatW(language, 16, L"%d", static_cast<int>(languageCode_));
  if (!SetBuiltin("language", language)) return 0;
  return 1;
}

uint32_t COxXmlConfigScript::ExpandVariables() {
  if (expandedDocument_) {
    XmlFree(expandedDocument_);
    expandedDocument_ = nullptr;
  }
  if (!rawText_ || !sourceDocument_ || !variableStore_ || !settingsStore_) return OX_E_INVALID_DATA;

  // The script's own definitions win over the built-ins, which were set on
  // top of them; the last definition of a name in document order wins.
  uint32_t rc = SetScriptValues(sourceDocument_, variableStore_);
  if (rc != OX_OK) return rc;
  // What the command line chose beats even the script's own definitions.
  if ((rc = SetOverrides(variableStore_)) != OX_OK) return rc;

  char* text = nullptr;
  uint32_t length = 0;
  if ((rc = ExpandText(&text, &length)) != OX_OK) return rc;
  OxXmlNode* expanded = nullptr;
  rc = XmlParse(text, length, &expanded);
  OxFree(&text);
  if (rc != OX_OK) return rc;

  int32_t encodingIndex = -1;
  if ((rc = XmlGetEncoding(expanded, &encodingIndex)) != OX_OK ||
      (rc = SetScriptValues(expanded, settingsStore_)) != OX_OK ||
      (rc = SetOverrides(settingsStore_)) != OX_OK) {
    XmlFree(expanded);
    return rc;
  }
  expandedDocument_ = expanded;
  return OX_OK;
}

// Rounds over two buffers of twice the raw length: each round copies the
// input to the output with every reference replaced by its escaped value,
// then the buffers swap. Values inserted in a round are scanned only in the
// next one.
uint32_t COxXmlConfigScript::ExpandText(char** result, uint32_t* resultLength) const {
  const size_t capacity = static_cast<size_t>(rawLength_) * 2u;
  if (capacity < 2) return OX_E_INVALID_DATA;
  char* input = nullptr;
  char* output = nullptr;
  if (OxAlloc(&input, nullptr, capacity) != OX_OK || OxAlloc(&output, nullptr, capacity) != OX_OK) {
    OxFree(&input);
    return OX_E_NO_MEMORY;
  }
  // The parser stops at a NUL, and so does the text here.
  size_t inputLength = strnlen(reinterpret_cast<const char*>(rawText_), rawLength_);
  memcpy(input, rawText_, inputLength);
  input[inputLength] = 0;

  uint32_t rc = OX_OK;
  for (uint32_t round = 1; strstr(input, "$(") != nullptr; ++round) {
    if (round > OX_MAX_EXPANSION_ROUNDS) {
      NoteReference(L"expanding the script's variables: a definition refers to itself", input);
      rc = OX_E_INVALID_DATA;
      break;
    }
    size_t used = 0;
    const char* scan = input;
    for (OxReference reference; OxFindReference(scan, &reference);) {
      if (!AppendBytes(output, capacity, &used, scan, static_cast<size_t>(reference.begin - scan))) {
        rc = OX_E_BUFFER_TOO_SMALL;
        break;
      }
      char name[OX_MAX_REFERENCE_NAME_BYTES + 1];
      const char* value = nullptr;
      if (!reference.end || reference.nameLength > OX_MAX_REFERENCE_NAME_BYTES) {
        NoteReference(
            L"expanding the script's variables: a reference without its \")\" or with a longer name than 127 "
            L"bytes",
            reference.begin);
        rc = OX_E_INVALID_DATA;
        break;
      }
      memcpy(name, reference.name, reference.nameLength);
      name[reference.nameLength] = 0;
      if (!OxStoreLookup(variableStore_, name, &value)) {
        NoteReference(L"expanding the script's variables: nothing defines", reference.begin);
        rc = OX_E_INVALID_DATA;
        break;
      }
      // A built-in goes in as it is: a "$(" in the program's path or a
      // folder is part of a file name, not a reference.
      const auto builtin = builtinValues_.find(name);
      const bool literal = builtin != builtinValues_.end() && builtin->second == value;
      const size_t escapedLength = OxXmlEscapedLength(value, literal);
      if (escapedLength >= capacity - used) {
        rc = OX_E_BUFFER_TOO_SMALL;
        break;
      }
      OxXmlEscapeInto(value, output + used, literal);
      used += escapedLength;
      scan = reference.end;
    }
    if (rc == OX_OK && !AppendBytes(output, capacity, &used, scan, strlen(scan))) rc = OX_E_BUFFER_TOO_SMALL;
    if (rc != OX_OK) break;
    output[used] = 0;
    char* swap = input;
    input = output;
    output = swap;
    inputLength = used;
  }

  OxFree(&output);
  if (rc != OX_OK) {
    OxFree(&input);
    return rc;
  }
  *result = input;
  *resultLength = static_cast<uint32_t>(inputLength);
  return OX_OK;
}
