// Which registry keys a delete must not take. A pure decision over a root
// and a key path, with no platform call: the registry helpers ask it before
// anything is deleted, a build-time checker asks the same.
#pragma once

#include <string>

// The predefined roots by name (HKEY values are the platform's).
enum class OxRegRoot {
  ClassesRoot,
  CurrentUser,
  LocalMachine,
  Users,
  CurrentConfig,
  Other,
};

// Truth value: deleting root\subKey (with everything below it) would remove
// a key of the system, or a key that holds one: a first-level key, a key of
// the lists in ox_protected_keys.cpp, any key of HKLM\SYSTEM, a user's root.
// Compared without regard to case, with '/' not a separator (as the
// registry has it), in both views: "SOFTWARE\Wow6432Node\X" is judged as
// "SOFTWARE\X" too, and a class below any "Software\Classes" as the same
// class of HKEY_CLASSES_ROOT. An empty subKey or one with an empty part is
// protected (it names the root or a key above the one meant).
bool OxRegKeyIsProtected(OxRegRoot root, const std::wstring& subKey);
