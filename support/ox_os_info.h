// The platform entry points behind the OS facts, as one replaceable table.
// The real table is looked up at run time because any of them may be absent
// (older systems, other platforms); tests pass their own to walk the fallback
// chain and the architecture checks without such a system at hand.
#pragma once

#include <windows.h>

#include <stdint.h>

struct OxPlatformApi {
  // ntdll: RtlGetVersion(record) answers an NTSTATUS (0 success).
  LONG(WINAPI* rtlGetVersion)(OSVERSIONINFOEXW* info);
  BOOL(WINAPI* getVersionExW)(OSVERSIONINFOEXW* info);
  // ntdll: major, minor, build (flag bits above the low 16).
  VOID(WINAPI* rtlGetNtVersionNumbers)(DWORD* major, DWORD* minor, DWORD* build);
  VOID(WINAPI* getNativeSystemInfo)(SYSTEM_INFO* info);
  BOOL(WINAPI* isWow64Process2)(HANDLE process, USHORT* processMachine, USHORT* nativeMachine);
};

// The table of the running system; absent entries are null. Found entries of
// ntdll are kept for the process; the kernel32 ones are looked up each time.
OxPlatformApi OxRealPlatformApi(void);

uint32_t OxGetNtVersionNumbersUsing(const OxPlatformApi& api, uint32_t* major, uint32_t* minor,
                                    uint32_t* build);
void OxGetVersionInfoUsing(const OxPlatformApi& api, OSVERSIONINFOEXW* info);
bool OxIsOs64BitUsing(const OxPlatformApi& api);
