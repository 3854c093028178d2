#include "support/ox_create_directory_tree.h"

#include <windows.h>
#include <shlwapi.h>

#include <string>

#include "core/result_codes.h"
#include "support/ox_directory_tree_calls.h"
#include "support/ox_failure_context.h"
#include "support/ox_undo_recorder.h"

namespace {

// A namespace-scope object rather than a function-local static: a guarded
// static would pull the threads runtime into the installer stub.
OxDirectoryTreeCalls g_calls = {GetFileAttributesW, CreateDirectoryW};

// The directory part of the path, always ending with a backslash.
std::wstring DirectoryPartOf(const std::wstring& path) {
  if (path.find(L'.') != std::wstring::npos) {
    size_t lastBackslash = path.rfind(L'\\');
    if (lastBackslash == std::wstring::npos) return path + L'\\';
    return path.substr(0, lastBackslash + 1);
  }
  if (path.back() == L'\\') return path;
  return path + L'\\';
}

// Creates the directory unless something of that name is already there.
uint32_t EnsureDirectory(const std::wstring& path) {
  if (g_calls.getFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES) return OX_OK;
  // Noted before it exists: a rollback removes it again once it is empty.
  OxUndoNoteCreatedFolder(path.c_str());
  if (!g_calls.createDirectory(path.c_str(), NULL)) return OxCallFailed(L"CreateDirectoryW", path.c_str());
  return OX_OK;
}

// How much of the path is its root, which is never created: "C:\",
// "\\server\share\", and the same behind a \\?\, \\.\ or \??\ prefix
// ("\\?\C:\", "\\?\UNC\server\share\"). 0 for a relative path.
size_t RootLengthOf(const std::wstring& path) {
  size_t at = 0;
  bool share = false;
  if (path.compare(0, 4, L"\\\\?\\") == 0 || path.compare(0, 4, L"\\\\.\\") == 0 ||
      path.compare(0, 4, L"\\??\\") == 0) {
    at = 4;
    if (_wcsnicmp(path.c_str() + at, L"UNC\\", 4) == 0) {
      at += 4;
      share = true;
    }
  } else if (path.compare(0, 2, L"\\\\") == 0) {
    at = 2;
    share = true;
  }
  if (share) {
    // server and share
    for (int part = 0; part < 2; ++part) {
      size_t end = path.find(L'\\', at);
      if (end == std::wstring::npos) return path.size();
      at = end + 1;
    }
    return at;
  }
  if (path.size() >= at + 2 && path[at + 1] == L':')
    return (path.size() > at + 2 && path[at + 2] == L'\\') ? at + 3 : at + 2;
  return at;
}

}  // namespace

void OxSetDirectoryTreeCalls(const OxDirectoryTreeCalls& calls) { g_calls = calls; }

uint32_t OxCreateDirectoryTree(const wchar_t* path) {
  if (!path || wcslen(path) < 4) return OX_E_INVALID_ARG;

  // The whole text is kept: cutting a long path to a fixed buffer would
  // create a different, shorter directory than the one asked for.
  const std::wstring directory = DirectoryPartOf(path);
  // Most calls ask for a folder that is there already (an extraction asks
  // for every file's parent): one look answers them, instead of one per
  // part of the path.
  if (PathFileExistsW(directory.c_str())) return OX_OK;
  // Each folder after the root, outermost first: a share or a \\?\ prefix
  // is not a folder to create.
  const size_t root = RootLengthOf(directory);
  for (size_t at = directory.find(L'\\', root); at != std::wstring::npos;
       at = directory.find(L'\\', at + 1)) {
    uint32_t rc = EnsureDirectory(directory.substr(0, at));
    if (rc != OX_OK) return rc;
  }
  return EnsureDirectory(directory);
}
