// The private-namespace entry points as one replaceable table. They are never
// imported statically: systems before Vista (and some compatible platforms)
// lack them, and a call through a missing static import ends the process.
// Tests pass their own table to walk the set-up where the platform cannot.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "support/ox_named_mutex.h"

// The fixed GUID every process of the system builds its namespace names from.
#define OX_NAMESPACE_GUID_TEXT "3b8e5f2c-9a41-4d7e-b6c3-0f52a7d19e84"

struct OxNamespaceApi {
  HANDLE(WINAPI* createBoundaryDescriptorA)(LPCSTR name, ULONG flags);
  VOID(WINAPI* deleteBoundaryDescriptor)(HANDLE boundary);
  BOOL(WINAPI* addSidToBoundaryDescriptor)(HANDLE* boundary, PSID sid);
  HANDLE(WINAPI* createPrivateNamespaceA)(LPSECURITY_ATTRIBUTES attributes, LPVOID boundary, LPCSTR prefix);
  HANDLE(WINAPI* openPrivateNamespaceA)(LPVOID boundary, LPCSTR prefix);
  BOOLEAN(WINAPI* closePrivateNamespace)(HANDLE handle, ULONG flags);
};

// The entries found in module (null ones are absent).
OxNamespaceApi OxNamespaceApiFrom(HMODULE module);

// Names of this process's record mutex and record mapping (128 bytes each).
void OxNamespaceRecordNames(DWORD processId, char* mutexName, char* mappingName);

// As the public operations, with api null meaning the running system's.
uint32_t OxNamespaceAcquireWith(const OxNamespaceApi* api, OxNamespaceRecord* copy);
uint32_t OxNamespaceReleaseWith(const OxNamespaceApi* api);
// osCode decides between the namespace and "Global" (below Vista).
uint32_t OxBuildMutexNameFor(uint32_t osCode, const OxNamespaceApi* api, const char* name, char* buffer,
                             size_t capacity);
