// Adds a pattern to, or removes it from, the Trusted Sites zone through the
// platform's zone manager. The engine writes no zone data itself.
#pragma once

#include <windows.h>
#include <urlmon.h>

#include <stdint.h>

// Where the two zone objects come from; the platform's by default. Tests hand
// in their own to see what the mapping does with the zone's flags.
struct OxZoneObjects {
  HRESULT (*createSecurityManager)(IInternetSecurityManager** manager);
  HRESULT (*createZoneManager)(IInternetZoneManager** manager);
};
const OxZoneObjects& OxPlatformZoneObjects();

// The Trusted Sites zone mapping for pattern: created (remove 0) or deleted
// (remove 1). The zone's server-verification setting is switched off around
// the mapping and always switched on again afterwards when it was on. Needs
// COM on the calling thread. The HRESULT of the mapping, of the failing object
// creation, of a failed switch back on (which comes first), or
// OX_E_INVALID_ARG for an empty pattern.
uint32_t OxSetTrustedSiteMapping(const wchar_t* pattern, int32_t remove,
                                 const OxZoneObjects& objects = OxPlatformZoneObjects());

// Whether pattern is mapped in the Trusted Sites zone now, through the
// security manager's list of the zone's mappings. The failure of the
// platform when it keeps no such list. Needs COM on the calling thread.
uint32_t OxTrustedSiteIsMapped(const wchar_t* pattern, bool* mapped,
                               const OxZoneObjects& objects = OxPlatformZoneObjects());
