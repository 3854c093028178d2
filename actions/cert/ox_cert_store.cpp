#include "actions/cert/ox_cert_store.h"

#include <shlwapi.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "actions/cert/ox_cert_parse.h"
#include "core/result_codes.h"
#include "support/ox_failure_context.h"
#include "support/ox_scoped.h"
#include "support/ox_system_library.h"

namespace {

// crypt32 is not one of the DLLs Windows always takes from the system folder,
// so it is never imported: its calls are looked up in the system folder's copy.
struct Crypt32Calls {
  decltype(&::CertCloseStore) CertCloseStore;
  decltype(&::CertFreeCertificateContext) CertFreeCertificateContext;
  decltype(&::CertControlStore) CertControlStore;
  decltype(&::CertGetCertificateContextProperty) CertGetCertificateContextProperty;
  decltype(&::CertOpenStore) CertOpenStore;
  decltype(&::CertCreateCertificateContext) CertCreateCertificateContext;
  decltype(&::CertAddCertificateContextToStore) CertAddCertificateContextToStore;
  decltype(&::CertEnumCertificatesInStore) CertEnumCertificatesInStore;
  decltype(&::CertDeleteCertificateFromStore) CertDeleteCertificateFromStore;
  bool loaded;
};

Crypt32Calls LoadCrypt32() {
  static const wchar_t kLibrary[] = L"crypt32.dll";
  Crypt32Calls calls = {};
  calls.loaded = true;
  calls.CertCloseStore = OxSystemProc<decltype(&::CertCloseStore)>(kLibrary, "CertCloseStore");
  calls.loaded = calls.loaded && calls.CertCloseStore;
  calls.CertFreeCertificateContext =
      OxSystemProc<decltype(&::CertFreeCertificateContext)>(kLibrary, "CertFreeCertificateContext");
  calls.loaded = calls.loaded && calls.CertFreeCertificateContext;
  calls.CertControlStore = OxSystemProc<decltype(&::CertControlStore)>(kLibrary, "CertControlStore");
  calls.loaded = calls.loaded && calls.CertControlStore;
  calls.CertGetCertificateContextProperty = OxSystemProc<decltype(&::CertGetCertificateContextProperty)>(
      kLibrary, "CertGetCertificateContextProperty");
  calls.loaded = calls.loaded && calls.CertGetCertificateContextProperty;
  calls.CertOpenStore = OxSystemProc<decltype(&::CertOpenStore)>(kLibrary, "CertOpenStore");
  calls.loaded = calls.loaded && calls.CertOpenStore;
  calls.CertCreateCertificateContext =
      OxSystemProc<decltype(&::CertCreateCertificateContext)>(kLibrary, "CertCreateCertificateContext");
  calls.loaded = calls.loaded && calls.CertCreateCertificateContext;
  calls.CertAddCertificateContextToStore = OxSystemProc<decltype(&::CertAddCertificateContextToStore)>(
      kLibrary, "CertAddCertificateContextToStore");
  calls.loaded = calls.loaded && calls.CertAddCertificateContextToStore;
  calls.CertEnumCertificatesInStore =
      OxSystemProc<decltype(&::CertEnumCertificatesInStore)>(kLibrary, "CertEnumCertificatesInStore");
  calls.loaded = calls.loaded && calls.CertEnumCertificatesInStore;
  calls.CertDeleteCertificateFromStore =
      OxSystemProc<decltype(&::CertDeleteCertificateFromStore)>(kLibrary, "CertDeleteCertificateFromStore");
  calls.loaded = calls.loaded && calls.CertDeleteCertificateFromStore;
  return calls;
}

const Crypt32Calls& Crypt() {
  static const Crypt32Calls calls = LoadCrypt32();
  return calls;
}

class ScopedCertStore {
 public:
  explicit ScopedCertStore(HCERTSTORE store) : store_(store) {}
  ~ScopedCertStore() {
    if (store_ != nullptr) Crypt().CertCloseStore(store_, CERT_CLOSE_STORE_FORCE_FLAG);
  }
  ScopedCertStore(const ScopedCertStore&) = delete;
  ScopedCertStore& operator=(const ScopedCertStore&) = delete;
  HCERTSTORE Get() const { return store_; }

 private:
  HCERTSTORE store_;
};

class ScopedCertContext {
 public:
  explicit ScopedCertContext(PCCERT_CONTEXT context) : context_(context) {}
  ~ScopedCertContext() {
    if (context_ != nullptr) Crypt().CertFreeCertificateContext(context_);
  }
  ScopedCertContext(const ScopedCertContext&) = delete;
  ScopedCertContext& operator=(const ScopedCertContext&) = delete;
  PCCERT_CONTEXT Get() const { return context_; }

 private:
  PCCERT_CONTEXT context_;
};

// Where the store keeps its changes: under Wine a delete, and an add that
// repeats in one process, reach the registry only when the store is
// committed; where changes are saved at once the platform ignores the call.
uint32_t CommitStore(HCERTSTORE store, const wchar_t* storeName) {
  // A failed commit loses the change, so it is the step's answer.
  if (Crypt().CertControlStore(store, 0, CERT_STORE_CTRL_COMMIT, nullptr)) return 0;
  return OxCallFailed(L"CertControlStore", storeName);
}

bool EqualIgnoringCase(const wchar_t* a, const wchar_t* b) { return _wcsicmp(a, b) == 0; }

// The key-provider information of a certificate, or false when it has none
// (no private key is bound to it) or it cannot be read.
bool ReadKeyProvInfo(PCCERT_CONTEXT context, std::vector<BYTE>* buffer) {
  DWORD size = 0;
  if (!Crypt().CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size))
    return false;
  if (size < sizeof(CRYPT_KEY_PROV_INFO)) return false;
  buffer->assign(size, 0);
  if (!Crypt().CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, buffer->data(),
                                                 &size)) {
    return false;
  }
  return true;
}

bool PassesUsageFilter(DWORD keySpec, uint32_t keySpecMask) {
  if (keySpec == AT_KEYEXCHANGE) return (keySpecMask & OX_KEY_SPEC_KEYEXCHANGE) != 0;
  if (keySpec == AT_SIGNATURE) return (keySpecMask & OX_KEY_SPEC_SIGNATURE) != 0;
  return true;
}

bool PassesTypeFilter(PCCERT_CONTEXT context, uint32_t typeMask) {
  OxCertInfo info = {};
  uint32_t keyType = OX_KEY_RSA;
  // A certificate the parser does not understand counts as RSA.
  if (OxCertParse(context->pbCertEncoded, context->cbCertEncoded, &info) == 0) {
    keyType = info.publicKey.keyType;
  }
  if (keyType == OX_KEY_RSA) return (typeMask & OX_CERT_TYPE_RSA) != 0;
  if (keyType == OX_KEY_SM2) return (typeMask & OX_CERT_TYPE_SM2) != 0;
  if (keyType & OX_KEY_NAMED_CURVE) return (typeMask & OX_CERT_TYPE_ECC) != 0;
  return false;
}

struct RemovalFilter {
  const wchar_t* containerName;
  const wchar_t* providerName;
  uint32_t typeMask;
  uint32_t keySpecMask;
};

bool Matches(PCCERT_CONTEXT context, const RemovalFilter& filter) {
  std::vector<BYTE> buffer;
  if (!ReadKeyProvInfo(context, &buffer)) return false;
  const CRYPT_KEY_PROV_INFO* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
  if (filter.providerName != nullptr &&
      (info->pwszProvName == nullptr || !EqualIgnoringCase(info->pwszProvName, filter.providerName))) {
    return false;
  }
  if (filter.containerName != nullptr &&
      (info->pwszContainerName == nullptr ||
       !EqualIgnoringCase(info->pwszContainerName, filter.containerName))) {
    return false;
  }
  if (!PassesUsageFilter(info->dwKeySpec, filter.keySpecMask)) return false;
  return PassesTypeFilter(context, filter.typeMask);
}

std::string EncodedBytes(PCCERT_CONTEXT context) {
  return std::string(reinterpret_cast<const char*>(context->pbCertEncoded), context->cbCertEncoded);
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  for (const std::string& entry : list) {
    if (entry == item) return true;
  }
  return false;
}

}  // namespace

const OxCertStoreOps& OxCertRealStoreOps() {
  static const OxCertStoreOps ops = {Crypt().CertDeleteCertificateFromStore};
  return ops;
}

namespace {

// The store's own name and whether it is the local machine's.
const wchar_t* SystemStoreName(const wchar_t* storeName, bool* machine) {
  const wchar_t* name = storeName != nullptr ? storeName : L"";
  *machine = false;
  if (name[0] == L'\0' || EqualIgnoringCase(name, L"MY")) return L"MY";
  static const wchar_t* const kMachineStores[] = {L"ROOT", L"TRUST", L"CA"};
  for (const wchar_t* machineStore : kMachineStores) {
    if (EqualIgnoringCase(name, machineStore)) {
      *machine = true;
      return machineStore;
    }
  }
  return name;
}

}  // namespace

HCERTSTORE OxCertOpenSystemStore(const wchar_t* storeName) {
  bool machine = false;
  const wchar_t* name = SystemStoreName(storeName, &machine);
  if (!Crypt().loaded) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return Crypt().CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                               machine ? CERT_SYSTEM_STORE_LOCAL_MACHINE : CERT_SYSTEM_STORE_CURRENT_USER,
                               name);
}

HCERTSTORE OxCertOpenRegistryStore(const wchar_t* storeName) {
  bool machine = false;
  const wchar_t* name = SystemStoreName(storeName, &machine);
  if (!Crypt().loaded) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  const std::wstring path = std::wstring(L"Software\\Microsoft\\SystemCertificates\\") + name;
  HKEY key = nullptr;
  const LONG opened = RegCreateKeyExW(machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, path.c_str(), 0,
                                      nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (opened != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(opened));
    return nullptr;
  }
  // The store keeps a handle of its own.
  HCERTSTORE store = Crypt().CertOpenStore(CERT_STORE_PROV_REG, 0, 0, 0, key);
  const DWORD error = GetLastError();
  RegCloseKey(key);
  if (!store) SetLastError(error);
  return store;
}

namespace {

bool ThumbprintOf(PCCERT_CONTEXT context, std::vector<uint8_t>* print) {
  print->assign(20, 0);
  DWORD length = 20;
  if (!Crypt().CertGetCertificateContextProperty(context, CERT_SHA1_HASH_PROP_ID, print->data(), &length))
    return false;
  print->resize(length);
  return true;
}

// The store's certificate with that thumbprint, or null; the caller frees it.
PCCERT_CONTEXT FindByThumbprint(HCERTSTORE store, const std::vector<uint8_t>& print) {
  PCCERT_CONTEXT context = nullptr;
  std::vector<uint8_t> candidate;
  while ((context = Crypt().CertEnumCertificatesInStore(store, context)) != nullptr) {
    if (ThumbprintOf(context, &candidate) && candidate == print) return context;
  }
  return nullptr;
}

uint32_t RemoveFrom(HCERTSTORE store, const wchar_t* storeName, const std::vector<uint8_t>& print) {
  if (store == nullptr) return OxCallFailed(L"CertOpenStore", storeName);
  ScopedCertStore held(store);
  PCCERT_CONTEXT context = FindByThumbprint(store, print);
  // The delete frees the context it is given, also when it fails.
  if (context != nullptr && !Crypt().CertDeleteCertificateFromStore(context)) {
    return OxCallFailed(L"CertDeleteCertificateFromStore", storeName);
  }
  return OX_OK;
}

}  // namespace

bool OxCertFileThumbprint(const uint8_t* bytes, uint32_t length, std::vector<uint8_t>* print) {
  if (!Crypt().loaded || bytes == nullptr || length == 0) return false;
  ScopedCertContext context(Crypt().CertCreateCertificateContext(X509_ASN_ENCODING, bytes, length));
  return context.Get() != nullptr && ThumbprintOf(context.Get(), print);
}

bool OxCertRegistryStoreHolds(const wchar_t* storeName, const std::vector<uint8_t>& print) {
  HCERTSTORE store = OxCertOpenRegistryStore(storeName);
  if (store == nullptr) return false;
  ScopedCertStore held(store);
  PCCERT_CONTEXT context = FindByThumbprint(store, print);
  if (context == nullptr) return false;
  Crypt().CertFreeCertificateContext(context);
  return true;
}

uint32_t OxCertRemoveByThumbprint(const wchar_t* storeName, const std::vector<uint8_t>& print) {
  // Through the system store, as the step added it; what counts is the
  // registry store that keeps it, should the first way have left it there.
  RemoveFrom(OxCertOpenSystemStore(storeName), storeName, print);
  return RemoveFrom(OxCertOpenRegistryStore(storeName), storeName, print);
}

uint32_t OxCertImportFile(const wchar_t* path, const wchar_t* storeName) {
  if (path == nullptr || path[0] == L'\0') return OX_E_INVALID_ARG;
  if (!PathFileExistsW(path)) return ERROR_FILE_NOT_FOUND;
  ScopedHandle file(
      CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return OxCallFailed(L"CreateFileW", path);
  DWORD size = GetFileSize(file.Get(), nullptr);
  if (size == INVALID_FILE_SIZE || size == 0) return OX_E_INVALID_DATA;
  if (SetFilePointer(file.Get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
    return OxCallFailed(L"SetFilePointer", path);
  }
  std::vector<uint8_t> bytes;
  try {
    bytes.assign(static_cast<size_t>(size) + 1, 0);
  } catch (const std::bad_alloc&) {
    return OX_E_NO_MEMORY;
  }
  DWORD read = 0;
  if (!ReadFile(file.Get(), bytes.data(), size, &read, nullptr)) return OxCallFailed(L"ReadFile", path);
  if (read != size) return OX_E_READ_FAILED;
  return OxCertAddToStore(storeName, bytes.data(), size);
}

uint32_t OxCertAddToStore(const wchar_t* storeName, const uint8_t* bytes, uint32_t length) {
  if (bytes == nullptr || length == 0) return OX_E_INVALID_ARG;
  ScopedCertStore store(OxCertOpenSystemStore(storeName));
  if (store.Get() == nullptr) return OxCallFailed(L"CertOpenStore", storeName);
  ScopedCertContext context(Crypt().CertCreateCertificateContext(X509_ASN_ENCODING, bytes, length));
  if (context.Get() == nullptr) return OxCallFailed(L"CertCreateCertificateContext", storeName);
  // Replacing a copy that is already there must keep its properties: a plain
  // replace would drop its key binding, and the certificate could then never
  // be removed again by its key.
  if (!Crypt().CertAddCertificateContextToStore(
          store.Get(), context.Get(), CERT_STORE_ADD_REPLACE_EXISTING_INHERIT_PROPERTIES, nullptr)) {
    return OxCallFailed(L"CertAddCertificateContextToStore", storeName);
  }
  return CommitStore(store.Get(), storeName);
}

uint32_t OxCertRemoveFromStore(const wchar_t* containerName, const wchar_t* storeName, uint32_t typeMask,
                               uint32_t keySpecMask, const wchar_t* providerName, const OxCertStoreOps& ops) {
  ScopedCertStore store(OxCertOpenSystemStore(storeName));
  if (store.Get() == nullptr) return OxCallFailed(L"CertOpenStore", storeName);
  const RemovalFilter filter = {containerName, providerName, typeMask, keySpecMask};
  // Certificates whose deletion failed stay in the store; they are passed over
  // for the rest of the run so the scan neither loops on them nor stops.
  std::vector<std::string> refused;
  PCCERT_CONTEXT context = Crypt().CertEnumCertificatesInStore(store.Get(), nullptr);
  while (context != nullptr) {
    if (!Matches(context, filter) || Contains(refused, EncodedBytes(context))) {
      context = Crypt().CertEnumCertificatesInStore(store.Get(), context);
      continue;
    }
    std::string encoded = EncodedBytes(context);
    // The delete frees the context whatever it answers.
    if (ops.deleteCertificate(context)) {
      uint32_t rc = CommitStore(store.Get(), storeName);
      if (rc != 0) return rc;
    } else {
      refused.push_back(encoded);
    }
    // A deletion invalidates the enumeration: start again from the first.
    context = Crypt().CertEnumCertificatesInStore(store.Get(), nullptr);
  }
  return 0;
}

uint32_t OxCertTypeMask(const wchar_t* certType) {
  uint32_t mask = 0;
  if (certType == nullptr) return mask;
  if (wcsstr(certType, L"RSA") != nullptr) mask |= OX_CERT_TYPE_RSA;
  if (wcsstr(certType, L"SM2") != nullptr) mask |= OX_CERT_TYPE_SM2;
  if (wcsstr(certType, L"ECC") != nullptr) mask |= OX_CERT_TYPE_ECC;
  return mask;
}

uint32_t OxCertKeySpecMask(const wchar_t* keySpec) {
  uint32_t mask = 0;
  if (keySpec == nullptr) return mask;
  if (wcsstr(keySpec, L"KEYEXCHANGE") != nullptr) mask |= OX_KEY_SPEC_KEYEXCHANGE;
  if (wcsstr(keySpec, L"SIGNATURE") != nullptr) mask |= OX_KEY_SPEC_SIGNATURE;
  return mask;
}
