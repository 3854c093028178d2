#include "package/ox_sha256_system.h"

#include <windows.h>

#include <bcrypt.h>
#include <wincrypt.h>

#include "support/ox_system_library.h"

namespace {

using OpenProvider = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE*, LPCWSTR, LPCWSTR, ULONG);
using CloseProvider = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, ULONG);
using CreateHash = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, BCRYPT_HASH_HANDLE*, PUCHAR, ULONG, PUCHAR, ULONG,
                                     ULONG);
using HashData = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG);
using FinishHash = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG);
using DestroyHash = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE);

template <typename Function>
Function Find(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Each call hands the system at most this much, as its lengths are 32-bit.
constexpr size_t kPiece = size_t(1) << 30;

}  // namespace

struct OxSystemSha256::State {
  // BCrypt, found at run time so that a system without it still installs.
  HMODULE bcrypt = nullptr;
  OpenProvider open = nullptr;
  CloseProvider close = nullptr;
  CreateHash create = nullptr;
  HashData hashData = nullptr;
  FinishHash finish = nullptr;
  DestroyHash destroy = nullptr;
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  // CryptoAPI.
  HCRYPTPROV provider = 0;
  HCRYPTHASH cryptHash = 0;

  bool LoadBcrypt() {
    // From the system folder only: bcrypt is not one of the DLLs Windows
    // always takes from there, and a copy beside the setup must not run.
    bcrypt = OxLoadSystemLibrary(L"bcrypt.dll");
    if (!bcrypt) return false;
    open = Find<OpenProvider>(bcrypt, "BCryptOpenAlgorithmProvider");
    close = Find<CloseProvider>(bcrypt, "BCryptCloseAlgorithmProvider");
    create = Find<CreateHash>(bcrypt, "BCryptCreateHash");
    hashData = Find<HashData>(bcrypt, "BCryptHashData");
    finish = Find<FinishHash>(bcrypt, "BCryptFinishHash");
    destroy = Find<DestroyHash>(bcrypt, "BCryptDestroyHash");
    if (open && close && create && hashData && finish && destroy &&
        open(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) >= 0)
      return true;
    algorithm = nullptr;
    FreeLibrary(bcrypt);
    bcrypt = nullptr;
    return false;
  }

  bool LoadCryptoApi() {
    return CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES,
                                CRYPT_VERIFYCONTEXT | CRYPT_SILENT) != FALSE;
  }

  void DropHash() {
    if (hash) destroy(hash);
    hash = nullptr;
    if (cryptHash) CryptDestroyHash(cryptHash);
    cryptHash = 0;
  }
};

OxSystemSha256::OxSystemSha256(Provider provider) : state_(new State) {
  if (provider == Provider::kBest && state_->LoadBcrypt()) return;
  state_->LoadCryptoApi();
}

OxSystemSha256::~OxSystemSha256() {
  state_->DropHash();
  if (state_->algorithm) state_->close(state_->algorithm, 0);
  if (state_->bcrypt) FreeLibrary(state_->bcrypt);
  if (state_->provider) CryptReleaseContext(state_->provider, 0);
  delete state_;
}

const char* OxSystemSha256::ProviderName() const {
  return state_->algorithm ? "BCrypt" : state_->provider ? "CryptoAPI" : "none";
}

bool OxSystemSha256::Start() {
  state_->DropHash();
  if (state_->algorithm)
    return state_->create(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0) >= 0;
  if (state_->provider)
    return CryptCreateHash(state_->provider, CALG_SHA_256, 0, 0, &state_->cryptHash) != FALSE;
  return false;
}

bool OxSystemSha256::Add(const void* bytes, size_t length) {
  const BYTE* p = static_cast<const BYTE*>(bytes);
  while (length > 0) {
    ULONG piece = ULONG(length < kPiece ? length : kPiece);
    bool ok = state_->hash        ? state_->hashData(state_->hash, const_cast<BYTE*>(p), piece, 0) >= 0
              : state_->cryptHash ? CryptHashData(state_->cryptHash, p, piece, 0) != FALSE
                                  : false;
    if (!ok) return false;
    p += piece;
    length -= piece;
  }
  return state_->hash || state_->cryptHash;
}

bool OxSystemSha256::Finish(uint8_t digest[OX_SHA256_SIZE]) {
  bool ok = false;
  if (state_->hash) {
    ok = state_->finish(state_->hash, digest, OX_SHA256_SIZE, 0) >= 0;
  } else if (state_->cryptHash) {
    DWORD size = OX_SHA256_SIZE;
    ok =
        CryptGetHashParam(state_->cryptHash, HP_HASHVAL, digest, &size, 0) != FALSE && size == OX_SHA256_SIZE;
  }
  state_->DropHash();
  return ok;
}
