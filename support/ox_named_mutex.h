// Named kernel mutexes that every process of the system can find, whatever its
// integrity level: on Vista and later they live in a private object namespace
// whose handles each process keeps in a small record (a named file mapping
// guarded by a named mutex, both carrying the process ID in their names).
#pragma once

#include <windows.h>

#include <stdint.h>

#include "core/result_codes.h"

// The per-process namespace record, as stored at the start of the record
// mapping. Handles are valid in the owning process only.
struct OxNamespaceRecord {
  HMODULE kernel32;         // finds the namespace entry points again at release
  HANDLE boundary;          // boundary descriptor, null when none
  HANDLE privateNamespace;  // null when none
  char boundaryName[260];
  char namespaceName[260];
  int32_t userCount;
};
static_assert(sizeof(void*) != 4 || sizeof(OxNamespaceRecord) == 536,
              "the record layout is shared by every user in the process");

// Takes one reference on the record, setting up the private namespace when
// this process has none yet; copies the record out when asked. 0, or the
// platform error number of the failing step.
uint32_t OxNamespaceAcquire(OxNamespaceRecord* copy);
// Gives one reference back; the last one closes the namespace (for this
// process only) and deletes the boundary. 0, or the platform error number
// (the one a failed open leaves when this process never acquired).
uint32_t OxNamespaceRelease(void);

// The full name for a mutex called name: "<prefix>\Mutex<name>", cut at the
// capacity. The prefix is the namespace name, or "Global" before Vista and
// whenever the namespace cannot be set up, so that every process agrees on
// the name either way. 0; a missing argument gives OX_E_INVALID_ARG.
uint32_t OxBuildMutexName(const char* name, char* buffer, size_t capacity);

// Creates (or opens, when it exists) the mutex with the open security
// descriptor and the low-integrity label, not owned. An empty or null name
// makes an unnamed mutex. *created (optional) is 1 unless it already
// existed. 0 with a handle; OX_E_INVALID_ARG without handle; else the
// platform error number.
uint32_t OxCreateNamedMutex(const char* name, int* created, HANDLE* handle);
// Opens an existing mutex for SYNCHRONIZE. 0; OX_E_INVALID_ARG for an empty
// name or missing handle; OX_E_OPEN_FAILED (and *handle null) when there is
// no such mutex.
uint32_t OxOpenNamedMutex(const char* name, HANDLE* handle);
// 0; OX_E_INVALID_ARG for a null handle; the platform error number when the
// call fails.
uint32_t OxReleaseMutex(HANDLE handle);
uint32_t OxCloseHandle(HANDLE handle);

// A security descriptor whose DACL grants GENERIC_ALL to Everyone and, where
// the system knows it, to all application packages. The ACL comes from the
// process heap; free it with OxFreeOpenSecurity. Truth value.
bool OxMakeOpenSecurity(SECURITY_DESCRIPTOR* descriptor, PACL* acl);
void OxFreeOpenSecurity(PACL* acl);
// Labels a kernel object low integrity (no write up). Truth value; callers
// ignore failures (the object keeps its default label).
bool OxSetLowIntegrityLabel(HANDLE object);
