#include "engine/ox_engine_platform.h"

#include "support/ox_scoped.h"

namespace {

// Undoes ImpersonateSelf on every way out; a failed revert means the thread
// would go on with a token it should not hold, so it counts as "not admin".
class ScopedSelfImpersonation {
 public:
  ScopedSelfImpersonation() : active_(ImpersonateSelf(SecurityImpersonation) != FALSE) {}
  ~ScopedSelfImpersonation() { Revert(); }
  bool Active() const { return active_; }
  bool Revert() {
    if (!active_) return true;
    active_ = false;
    return RevertToSelf() != FALSE;
  }

 private:
  bool active_;
};

class ScopedSid {
 public:
  ~ScopedSid() {
    if (sid_) FreeSid(sid_);
  }
  PSID* Out() { return &sid_; }
  PSID Get() const { return sid_; }

 private:
  PSID sid_ = nullptr;
};

class ScopedLocal {
 public:
  explicit ScopedLocal(SIZE_T bytes) : block_(LocalAlloc(LPTR, bytes)) {}
  ~ScopedLocal() {
    if (block_) LocalFree(block_);
  }
  void* Get() const { return block_; }

 private:
  HLOCAL block_;
};

int ShowMessageBox(const wchar_t* text, const wchar_t* caption, UINT flags) {
  return MessageBoxW(nullptr, text, caption, flags);
}

}  // namespace

uint32_t OxIsProcessAdministrator() {
  ScopedSelfImpersonation impersonation;
  if (!impersonation.Active()) return 0;

  ScopedHandle token;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.Receive())) {
    if (GetLastError() != ERROR_NO_TOKEN) return 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return 0;
  }

  SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
  ScopedSid administrators;
  if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                0, 0, 0, 0, administrators.Out())) {
    return 0;
  }

  ScopedLocal descriptorBlock(SECURITY_DESCRIPTOR_MIN_LENGTH);
  const DWORD aclBytes =
      GetLengthSid(administrators.Get()) + sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD);
  ScopedLocal aclBlock(aclBytes);
  auto* descriptor = static_cast<PSECURITY_DESCRIPTOR>(descriptorBlock.Get());
  auto* acl = static_cast<PACL>(aclBlock.Get());
  if (!descriptor || !acl) return 0;

  const DWORD kAccessRead = 1, kAccessWrite = 2;
  if (!InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !InitializeAcl(acl, aclBytes, ACL_REVISION2) ||
      !AddAccessAllowedAce(acl, ACL_REVISION2, kAccessRead | kAccessWrite, administrators.Get()) ||
      !SetSecurityDescriptorDacl(descriptor, TRUE, acl, FALSE) ||
      !SetSecurityDescriptorGroup(descriptor, administrators.Get(), FALSE) ||
      !SetSecurityDescriptorOwner(descriptor, administrators.Get(), FALSE) ||
      !IsValidSecurityDescriptor(descriptor)) {
    return 0;
  }

  GENERIC_MAPPING mapping = {kAccessRead, kAccessWrite, 0, kAccessRead | kAccessWrite};
  PRIVILEGE_SET privileges = {};
  DWORD privilegesBytes = sizeof(privileges);
  DWORD granted = 0;
  BOOL status = FALSE;
  if (!AccessCheck(descriptor, token.Get(), kAccessRead, &mapping, &privileges, &privilegesBytes, &granted,
                   &status)) {
    return 0;
  }
  if (!impersonation.Revert()) return 0;
  return status ? 1 : 0;
}

const OxEnginePlatform& OxRealEnginePlatform() {
  static const OxEnginePlatform real = {&OxIsProcessAdministrator, &ShowMessageBox};
  return real;
}
