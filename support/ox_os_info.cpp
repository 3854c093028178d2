// Facts about the running Windows and control of WOW64 file-system
// redirection. Every entry point that older or other systems may lack is
// looked up at run time, and each answer has a fallback when it is missing.
#include "support/ox_os_info.h"

#include <rpc.h>
#include <string.h>

#include "support/ox_common.h"

namespace {

constexpr DWORD kRecordSizeEx = sizeof(OSVERSIONINFOEXW);   // 284
constexpr DWORD kRecordSizeBasic = sizeof(OSVERSIONINFOW);  // 276
static_assert(kRecordSizeEx == 284 && kRecordSizeBasic == 276, "platform record sizes");

constexpr USHORT kMachineArm64 = 0xAA64;

using RtlGetVersionFn = decltype(OxPlatformApi::rtlGetVersion);
using RtlGetNtVersionNumbersFn = decltype(OxPlatformApi::rtlGetNtVersionNumbers);
using Wow64DisableFn = BOOL(WINAPI*)(PVOID* oldValue);
using Wow64RevertFn = BOOL(WINAPI*)(PVOID oldValue);

// Written without a lock: two threads that resolve an entry at once store
// the same value.
RtlGetVersionFn g_rtlGetVersion = nullptr;
RtlGetNtVersionNumbersFn g_rtlGetNtVersionNumbers = nullptr;
HMODULE g_kernel32ForRedirection = nullptr;
Wow64DisableFn g_wow64Disable = nullptr;
Wow64RevertFn g_wow64Revert = nullptr;
// One saved redirection value for the whole process, for OxWow64FsRedirect
// alone: its disable and revert are paired on one thread and never nested.
// The holders keep their thread's own (OxRedirectionHold).
PVOID g_savedRedirection = nullptr;

template <typename Fn>
Fn Lookup(HMODULE module, const char* name) {
  if (!module) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

BOOL WINAPI CallGetVersionExW(OSVERSIONINFOEXW* info) {
  return GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(info));
}

}  // namespace

OxPlatformApi OxRealPlatformApi(void) {
  OxPlatformApi api = {};
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // A failed lookup is tried again next time; a found one is kept.
  if (!g_rtlGetVersion) g_rtlGetVersion = Lookup<RtlGetVersionFn>(ntdll, "RtlGetVersion");
  if (!g_rtlGetNtVersionNumbers)
    g_rtlGetNtVersionNumbers = Lookup<RtlGetNtVersionNumbersFn>(ntdll, "RtlGetNtVersionNumbers");
  api.rtlGetVersion = g_rtlGetVersion;
  api.rtlGetNtVersionNumbers = g_rtlGetNtVersionNumbers;
  api.getVersionExW = &CallGetVersionExW;
  HMODULE kernel32 = GetModuleHandleW(L"kernel32");
  api.getNativeSystemInfo = Lookup<decltype(api.getNativeSystemInfo)>(kernel32, "GetNativeSystemInfo");
  api.isWow64Process2 = Lookup<decltype(api.isWow64Process2)>(kernel32, "IsWow64Process2");
  return api;
}

uint32_t OxGetNtVersionNumbersUsing(const OxPlatformApi& api, uint32_t* major, uint32_t* minor,
                                    uint32_t* build) {
  if (!api.rtlGetNtVersionNumbers) return OX_E_INVALID_ARG;
  DWORD ma = 0, mi = 0, bu = 0;
  api.rtlGetNtVersionNumbers(&ma, &mi, &bu);
  if (major) *major = ma;
  if (minor) *minor = mi;
  // The upper bits flag a checked or free build; the number is below them.
  if (build) *build = bu & 0xFFFFu;
  return OX_OK;
}

uint32_t OxGetNtVersionNumbers(uint32_t* major, uint32_t* minor, uint32_t* build) {
  return OxGetNtVersionNumbersUsing(OxRealPlatformApi(), major, minor, build);
}

void OxGetVersionInfoUsing(const OxPlatformApi& api, OSVERSIONINFOEXW* info) {
  if (!info) return;
  if (api.rtlGetVersion) {
    info->dwOSVersionInfoSize = kRecordSizeEx;
    if (api.rtlGetVersion(info) == 0) return;
    info->dwOSVersionInfoSize = kRecordSizeBasic;
    if (api.rtlGetVersion(info) == 0) return;
  }
  bool versionExFailed = true;
  if (api.getVersionExW) {
    info->dwOSVersionInfoSize = kRecordSizeEx;
    versionExFailed = !api.getVersionExW(info);
    if (versionExFailed) {
      info->dwOSVersionInfoSize = kRecordSizeBasic;
      versionExFailed = !api.getVersionExW(info);
    }
  }
  uint32_t major = 0, minor = 0, build = 0;
  if (OxGetNtVersionNumbersUsing(api, &major, &minor, &build) != OX_OK) return;
  // The true numbers win over a compatibility answer of GetVersionExW.
  info->dwMajorVersion = major;
  info->dwMinorVersion = minor;
  info->dwBuildNumber = build;
  if (versionExFailed) info->wProductType = VER_NT_WORKSTATION;
}

void OxGetVersionInfo(OSVERSIONINFOEXW* info) { OxGetVersionInfoUsing(OxRealPlatformApi(), info); }

uint32_t OxGetOsVersionCode(void) {
  OSVERSIONINFOEXW info;
  memset(&info, 0, sizeof(info));
  OxGetVersionInfo(&info);
  return OxOsCodeFromVersion(info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber, info.dwPlatformId,
                             info.wProductType);
}

bool OxIsOs64BitUsing(const OxPlatformApi& api) {
  if (!api.getNativeSystemInfo) return false;
  SYSTEM_INFO system;
  memset(&system, 0, sizeof(system));
  api.getNativeSystemInfo(&system);
  switch (system.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_IA64:
    case PROCESSOR_ARCHITECTURE_ALPHA64:
    case PROCESSOR_ARCHITECTURE_AMD64:
    case 12:  // ARM64
      return true;
    default:
      break;
  }
  // An ARM64 system shows an x86 emulated process an x86 native
  // architecture; only IsWow64Process2 tells the truth there.
  if (api.isWow64Process2) {
    USHORT processMachine = 0, nativeMachine = 0;
    if (api.isWow64Process2(GetCurrentProcess(), &processMachine, &nativeMachine) &&
        nativeMachine == kMachineArm64)
      return true;
  }
  return false;
}

bool OxIsOs64Bit(void) { return OxIsOs64BitUsing(OxRealPlatformApi()); }

void OxWow64FsRedirect(bool disable) {
  if (!OxIsOs64Bit()) return;
  if (!g_kernel32ForRedirection) g_kernel32ForRedirection = GetModuleHandleW(L"kernel32");
  if (!g_wow64Disable || !g_wow64Revert) {
    g_wow64Disable = Lookup<Wow64DisableFn>(g_kernel32ForRedirection, "Wow64DisableWow64FsRedirection");
    g_wow64Revert = Lookup<Wow64RevertFn>(g_kernel32ForRedirection, "Wow64RevertWow64FsRedirection");
  }
  if (!g_wow64Disable || !g_wow64Revert) return;
  if (disable)
    g_wow64Disable(&g_savedRedirection);
  else
    g_wow64Revert(g_savedRedirection);
}

namespace {

// The holders of one thread: never shared, so no lock.
struct ThreadRedirection {
  uint32_t holders = 0;
  PVOID saved = nullptr;
  bool disabled = false;
};
thread_local ThreadRedirection t_redirection;

bool ResolveRedirectionCalls() {
  if (!g_kernel32ForRedirection) g_kernel32ForRedirection = GetModuleHandleW(L"kernel32");
  if (!g_wow64Disable || !g_wow64Revert) {
    g_wow64Disable = Lookup<Wow64DisableFn>(g_kernel32ForRedirection, "Wow64DisableWow64FsRedirection");
    g_wow64Revert = Lookup<Wow64RevertFn>(g_kernel32ForRedirection, "Wow64RevertWow64FsRedirection");
  }
  return g_wow64Disable && g_wow64Revert;
}

}  // namespace

bool OxRedirectionHold(void) {
  if (!OxIsOs64Bit() || !ResolveRedirectionCalls()) return false;
  if (t_redirection.holders++ == 0) t_redirection.disabled = g_wow64Disable(&t_redirection.saved) != FALSE;
  return true;
}

void OxRedirectionRelease(void) {
  if (t_redirection.holders == 0) return;
  if (--t_redirection.holders == 0 && t_redirection.disabled) {
    g_wow64Revert(t_redirection.saved);
    t_redirection.disabled = false;
  }
}

uint32_t OxGetSystemLanguage(uint32_t* languageCode) {
  const LANGID langId = GetSystemDefaultLangID();
  if (!languageCode) return OX_E_INVALID_ARG;
  *languageCode = OxLanguageCodeFromLangId(langId);
  return OX_OK;
}

void OxNewGuidText(char* buffer, uint32_t capacity) {
  OxSecureFill(buffer, 0, capacity);
  if (!buffer || capacity < 37) return;
  UUID uuid;
  // A GUID unique to this machine only serves as well as a run identifier.
  const RPC_STATUS created = UuidCreate(&uuid);
  if (created != RPC_S_OK && created != RPC_S_UUID_LOCAL_ONLY) return;
  RPC_CSTR text = nullptr;
  if (UuidToStringA(&uuid, &text) != RPC_S_OK || !text) return;
  const char* chars = reinterpret_cast<const char*>(text);
  uint32_t size = capacity;
  if (OxStrCopyOut(chars, static_cast<uint32_t>(strlen(chars)), buffer, &size) != OX_OK)
    OxSecureFill(buffer, 0, capacity);
  RpcStringFreeA(&text);
}
