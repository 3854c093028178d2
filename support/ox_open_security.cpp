// The security every object of the named-mutex service carries: a DACL that
// lets every process (application containers included) open it, and a low
// integrity label so that low-integrity processes may use it too.
#include "support/ox_named_mutex.h"

#include <aclapi.h>
#include <sddl.h>

namespace {

// Large enough for any well-known SID.
constexpr DWORD kWellKnownSidBytes = 68;

using ConvertSddlFn = BOOL(WINAPI*)(LPCWSTR, DWORD, PSECURITY_DESCRIPTOR*, PULONG);
ConvertSddlFn g_convertSddl = nullptr;

DWORD AceBytes(PSID sid) {
  return static_cast<DWORD>(sizeof(ACE_HEADER) + sizeof(ACCESS_MASK)) + GetLengthSid(sid);
}

ConvertSddlFn ResolveConvertSddl() {
  if (!g_convertSddl) {
    HMODULE advapi = GetModuleHandleW(L"Advapi32.dll");
    if (!advapi) advapi = LoadLibraryW(L"Advapi32.dll");
    if (advapi)
      g_convertSddl = reinterpret_cast<ConvertSddlFn>(reinterpret_cast<void*>(
          GetProcAddress(advapi, "ConvertStringSecurityDescriptorToSecurityDescriptorW")));
  }
  return g_convertSddl;
}

}  // namespace

bool OxMakeOpenSecurity(SECURITY_DESCRIPTOR* descriptor, PACL* acl) {
  if (!descriptor || !acl) return false;
  *acl = nullptr;
  SID_IDENTIFIER_AUTHORITY worldAuthority = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  if (!AllocateAndInitializeSid(&worldAuthority, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone))
    return false;
  // Systems without application containers do not know this SID; the ACE
  // is then simply left out.
  BYTE packagesBuffer[kWellKnownSidBytes];
  DWORD packagesSize = sizeof(packagesBuffer);
  PSID packages = packagesBuffer;
  if (!CreateWellKnownSid(WinBuiltinAnyPackageSid, nullptr, packages, &packagesSize)) packages = nullptr;

  DWORD aclBytes = sizeof(ACL) + AceBytes(everyone);
  if (packages) aclBytes += AceBytes(packages);
  aclBytes = (aclBytes + 3) & ~static_cast<DWORD>(3);

  int ok = 0;
  PACL list = static_cast<PACL>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, aclBytes));
  if (list && InitializeAcl(list, aclBytes, ACL_REVISION) &&
      AddAccessAllowedAce(list, ACL_REVISION, GENERIC_ALL, everyone) &&
      (!packages || AddAccessAllowedAce(list, ACL_REVISION, GENERIC_ALL, packages)) &&
      InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION) &&
      SetSecurityDescriptorDacl(descriptor, TRUE, list, FALSE)) {
    ok = 1;
    *acl = list;
  } else if (list) {
    HeapFree(GetProcessHeap(), 0, list);
  }
  FreeSid(everyone);
  return ok;
}

void OxFreeOpenSecurity(PACL* acl) {
  if (acl && *acl) {
    HeapFree(GetProcessHeap(), 0, *acl);
    *acl = nullptr;
  }
}

bool OxSetLowIntegrityLabel(HANDLE object) {
  if (!object) return false;
  ConvertSddlFn convert = ResolveConvertSddl();
  if (!convert) return false;
  PSECURITY_DESCRIPTOR label = nullptr;
  if (!convert(L"S:(ML;;NW;;;LW)", SDDL_REVISION_1, &label, nullptr)) return false;
  int ok = 0;
  BOOL present = FALSE, defaulted = FALSE;
  PACL sacl = nullptr;
  if (GetSecurityDescriptorSacl(label, &present, &sacl, &defaulted) && present &&
      SetSecurityInfo(object, SE_KERNEL_OBJECT, LABEL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                      sacl) == ERROR_SUCCESS)
    ok = 1;
  LocalFree(label);
  return ok;
}
