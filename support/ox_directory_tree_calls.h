// The platform calls the directory-tree helper makes, so that a test can make
// them fail or answer as a share does. The file-system helpers' seam
// (OxFsSetPlatform) hands its own calls on here, so one substitution reaches
// the tree creation as well; the real calls are the default.
#pragma once

#include <windows.h>

struct OxDirectoryTreeCalls {
  DWORD(WINAPI* getFileAttributes)(LPCWSTR path);
  BOOL(WINAPI* createDirectory)(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
};
void OxSetDirectoryTreeCalls(const OxDirectoryTreeCalls& calls);
