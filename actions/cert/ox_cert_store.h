// Imports certificates into, and removes key-bound certificates from, the
// Windows system certificate stores.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <stdint.h>

#include <vector>

// CertType words: "RSA", "SM2", "ECC".
enum : uint32_t {
  OX_CERT_TYPE_RSA = 1,
  OX_CERT_TYPE_SM2 = 2,
  OX_CERT_TYPE_ECC = 4,
};
// KeySpec words: "KEYEXCHANGE", "SIGNATURE".
enum : uint32_t {
  OX_KEY_SPEC_KEYEXCHANGE = 1,
  OX_KEY_SPEC_SIGNATURE = 2,
};

// The calls of the removal scan that a test must be able to make fail. The
// real platform is the default.
struct OxCertStoreOps {
  BOOL(WINAPI* deleteCertificate)(PCCERT_CONTEXT context);  // frees context, even on failure
};
const OxCertStoreOps& OxCertRealStoreOps();

// The system store a script's store name stands for: empty and "MY" are the
// current user's MY; "ROOT", "TRUST" and "CA" (any case) the local machine's;
// any other name the current user's store of that name. Answers the store or
// null with the last error set.
HCERTSTORE OxCertOpenSystemStore(const wchar_t* storeName);

// The registry's physical store behind that system store (where an add to
// it is kept): "Software\Microsoft\SystemCertificates\<name>" of the same
// hive. What a rollback checks and takes back: the logical store may show
// certificates of other physical stores (and Wine's machine root store is a
// copy made once per process), the registry store only its own.
HCERTSTORE OxCertOpenRegistryStore(const wchar_t* storeName);

// For a rollback: the SHA-1 thumbprint of a DER certificate (false when the
// bytes are none), whether the registry store holds it, and its removal
// from the system store and from the registry store (0 once it is gone).
bool OxCertFileThumbprint(const uint8_t* bytes, uint32_t length, std::vector<uint8_t>* print);
bool OxCertRegistryStoreHolds(const wchar_t* storeName, const std::vector<uint8_t>& print);
uint32_t OxCertRemoveByThumbprint(const wchar_t* storeName, const std::vector<uint8_t>& print);

// Reads a DER certificate file and adds it to the store. 0, 2 for a missing
// file, OX_E_INVALID_ARG, OX_E_INVALID_DATA for an empty file, or the
// platform's error number.
uint32_t OxCertImportFile(const wchar_t* path, const wchar_t* storeName);

// Adds one DER certificate to the store, keeping one copy and the properties
// (key binding included) of a copy that is already there.
uint32_t OxCertAddToStore(const wchar_t* storeName, const uint8_t* bytes, uint32_t length);

// Removes every certificate of the store that is bound to a private key and
// passes the filters (provider and container: null means any). 0 unless the
// store cannot be opened or a removal cannot be saved.
uint32_t OxCertRemoveFromStore(const wchar_t* containerName, const wchar_t* storeName, uint32_t typeMask,
                               uint32_t keySpecMask, const wchar_t* providerName,
                               const OxCertStoreOps& ops = OxCertRealStoreOps());

// The masks of the UnRegCert attributes: case-sensitive word containment.
uint32_t OxCertTypeMask(const wchar_t* certType);
uint32_t OxCertKeySpecMask(const wchar_t* keySpec);
