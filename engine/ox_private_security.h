// The security of what a run makes in the temporary folder: its work
// directory and the uninstall copy. The temporary folder may be one where
// others can create files (the system's, when a deployment tool runs the
// installer as SYSTEM), and it passes on a DACL that gives the non-elevated
// user full control; an elevated run must not hand its files to either. So
// both get a protected DACL of their own: full access for SYSTEM and the
// Administrators group, and for the running user only when the process is
// not elevated; nothing for anyone else, nothing inherited.
#pragma once

#include <windows.h>

#include <string>

// The descriptor in SDDL for an elevated process or not; userSid is the
// running user's SID as text (used only when not elevated).
std::wstring OxPrivateSddl(bool elevated, const std::wstring& userSid);

// The descriptor for this process, ready for CreateDirectoryW / CreateFileW.
class COxPrivateSecurity {
 public:
  COxPrivateSecurity();
  ~COxPrivateSecurity();
  COxPrivateSecurity(const COxPrivateSecurity&) = delete;
  COxPrivateSecurity& operator=(const COxPrivateSecurity&) = delete;

  // Null when the descriptor could not be made: the caller then refuses to
  // create the object rather than create it open.
  SECURITY_ATTRIBUTES* Attributes() { return descriptor_ ? &attributes_ : nullptr; }
  // The platform's error when Attributes() is null.
  DWORD Error() const { return error_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_ = {};
  DWORD error_ = 0;
};

// True when the process's token is elevated (or the system has no split
// tokens and the process is an administrator's).
bool OxProcessIsElevated();
