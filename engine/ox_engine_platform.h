// The two things about the platform that a test cannot drive for real: Wine
// always runs programs as an elevated administrator, and a message box would
// wait for a user. Everything else the engine does goes to Win32 directly.
#pragma once

#include <windows.h>

#include <stdint.h>

struct OxEnginePlatform {
  // 1 when the process may act as a member of the local Administrators group.
  uint32_t (*IsAdministrator)();
  // MessageBoxW with no owner.
  int (*ShowMessage)(const wchar_t* text, const wchar_t* caption, UINT flags);
};

// The real calls: the access check against the Administrators group and
// MessageBoxW.
const OxEnginePlatform& OxRealEnginePlatform();

// The access check of the real platform, public so that the real answer can be
// tested beside the engine's decision on it.
uint32_t OxIsProcessAdministrator();
