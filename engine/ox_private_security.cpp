#include "engine/ox_private_security.h"

#include <sddl.h>

#include "support/ox_failure_context.h"
#include "support/ox_scoped.h"

namespace {

// The running user's SID as text, or empty.
std::wstring UserSidText() {
  HANDLE rawToken = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return std::wstring();
  ScopedHandle token(rawToken);
  BYTE buffer[256];
  DWORD size = 0;
  if (!GetTokenInformation(token.Get(), TokenUser, buffer, sizeof(buffer), &size)) return std::wstring();
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) return std::wstring();
  std::wstring result = text;
  LocalFree(text);
  return result;
}

}  // namespace

std::wstring OxPrivateSddl(bool elevated, const std::wstring& userSid) {
  // P: protected, nothing inherited from the parent; OICI: what is created
  // inside inherits the same entries.
  std::wstring sddl = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  if (!elevated && !userSid.empty()) sddl += L"(A;OICI;FA;;;" + userSid + L")";
  return sddl;
}

bool OxProcessIsElevated() {
  HANDLE rawToken = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return false;
  ScopedHandle token(rawToken);
  TOKEN_ELEVATION elevation = {};
  DWORD size = 0;
  if (GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof(elevation), &size))
    return elevation.TokenIsElevated != 0;
  // Systems before split tokens: an administrator's process has the rights.
  BYTE adminSid[SECURITY_MAX_SID_SIZE];
  DWORD adminSize = sizeof(adminSid);
  BOOL member = FALSE;
  return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, adminSid, &adminSize) &&
         CheckTokenMembership(nullptr, adminSid, &member) && member;
}

COxPrivateSecurity::COxPrivateSecurity() {
  const bool elevated = OxProcessIsElevated();
  const std::wstring user = elevated ? std::wstring() : UserSidText();
  if (!elevated && user.empty()) {
    // Without the user's entry a non-elevated run could not use its own
    // directory.
    error_ = OxLastErrorOr(ERROR_NO_SUCH_USER);
    return;
  }
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(OxPrivateSddl(elevated, user).c_str(),
                                                            SDDL_REVISION_1, &descriptor_, nullptr)) {
    error_ = GetLastError();
    descriptor_ = nullptr;
    return;
  }
  attributes_.nLength = sizeof(attributes_);
  attributes_.lpSecurityDescriptor = descriptor_;
  attributes_.bInheritHandle = FALSE;
}

COxPrivateSecurity::~COxPrivateSecurity() {
  if (descriptor_) LocalFree(descriptor_);
}
