#include "actions/ox_trusted_site.h"

#include "actions/ox_com.h"
#include "core/result_codes.h"

namespace {

const CLSID kSecurityManagerClsid = {
    0x7B8A2D94, 0x0AC9, 0x11D1, {0x89, 0x6C, 0x00, 0xC0, 0x4F, 0xB6, 0xBF, 0xC4}};
const CLSID kZoneManagerClsid = {
    0x7B8A2D95, 0x0AC9, 0x11D1, {0x89, 0x6C, 0x00, 0xC0, 0x4F, 0xB6, 0xBF, 0xC4}};
const IID kSecurityManagerIid = {
    0x79EAC9EE, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
const IID kZoneManagerIid = {0x79EAC9EF, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};

const DWORD kTrustedZone = 2;  // URLZONE_TRUSTED

HRESULT CreatePlatformSecurityManager(IInternetSecurityManager** manager) {
  return CoCreateInstance(kSecurityManagerClsid, nullptr, CLSCTX_INPROC_SERVER, kSecurityManagerIid,
                          reinterpret_cast<void**>(manager));
}

HRESULT CreatePlatformZoneManager(IInternetZoneManager** manager) {
  return CoCreateInstance(kZoneManagerClsid, nullptr, CLSCTX_INPROC_SERVER, kZoneManagerIid,
                          reinterpret_cast<void**>(manager));
}

}  // namespace

const OxZoneObjects& OxPlatformZoneObjects() {
  static const OxZoneObjects objects = {CreatePlatformSecurityManager, CreatePlatformZoneManager};
  return objects;
}

uint32_t OxSetTrustedSiteMapping(const wchar_t* pattern, int32_t remove, const OxZoneObjects& objects) {
  if (pattern == nullptr || pattern[0] == L'\0') return OX_E_INVALID_ARG;
  OxComPtr<IInternetSecurityManager> security;
  HRESULT hr = objects.createSecurityManager(security.Receive());
  if (FAILED(hr)) return static_cast<uint32_t>(hr);
  if (security.Get() == nullptr) return static_cast<uint32_t>(E_POINTER);
  OxComPtr<IInternetZoneManager> zones;
  hr = objects.createZoneManager(zones.Receive());
  if (FAILED(hr)) return static_cast<uint32_t>(hr);
  if (zones.Get() == nullptr) return static_cast<uint32_t>(E_POINTER);

  const DWORD flags = remove == 1 ? SZM_DELETE : SZM_CREATE;
  ZONEATTRIBUTES attributes = {};
  attributes.cbSize = sizeof(attributes);
  // Flags that cannot be read are not written back either: the mapping runs
  // with the zone as it is, and the platform answers for an http pattern.
  if (FAILED(zones->GetZoneAttributes(kTrustedZone, &attributes)) ||
      (attributes.dwFlags & ZAFLAGS_REQUIRE_VERIFICATION) == 0) {
    return static_cast<uint32_t>(security->SetZoneMapping(kTrustedZone, pattern, flags));
  }
  // An http pattern is refused while the zone requires server verification
  // for all its sites; the setting is off only for the mapping itself, and is
  // switched on again whatever the mapping answered, so a failure never
  // leaves the zone less strict. Should switching it on fail, that is the
  // answer, whatever the mapping said: the user's zone is weaker than before.
  attributes.dwFlags &= ~static_cast<DWORD>(ZAFLAGS_REQUIRE_VERIFICATION);
  zones->SetZoneAttributes(kTrustedZone, &attributes);
  hr = security->SetZoneMapping(kTrustedZone, pattern, flags);
  attributes.dwFlags |= ZAFLAGS_REQUIRE_VERIFICATION;
  const HRESULT restored = zones->SetZoneAttributes(kTrustedZone, &attributes);
  return static_cast<uint32_t>(FAILED(restored) ? restored : hr);
}

uint32_t OxTrustedSiteIsMapped(const wchar_t* pattern, bool* mapped, const OxZoneObjects& objects) {
  *mapped = false;
  if (pattern == nullptr || pattern[0] == L'\0') return OX_E_INVALID_ARG;
  OxComPtr<IInternetSecurityManager> security;
  HRESULT hr = objects.createSecurityManager(security.Receive());
  if (FAILED(hr)) return static_cast<uint32_t>(hr);
  if (security.Get() == nullptr) return static_cast<uint32_t>(E_POINTER);
  OxComPtr<IEnumString> list;
  hr = security->GetZoneMappings(kTrustedZone, list.Receive(), 0);
  if (FAILED(hr)) return static_cast<uint32_t>(hr);
  if (list.Get() == nullptr) return static_cast<uint32_t>(E_POINTER);
  LPOLESTR item = nullptr;
  ULONG fetched = 0;
  while (list->Next(1, &item, &fetched) == S_OK && fetched == 1) {
    if (item && lstrcmpiW(item, pattern) == 0) *mapped = true;
    CoTaskMemFree(item);
    item = nullptr;
  }
  return OX_OK;
}
