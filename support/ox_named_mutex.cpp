// The private namespace, its per-process record, and the named mutexes that
// live in it.
//
// The record sits in a paging-file mapping named after this process and is
// guarded by a mutex named the same way, so every thread of the process
// shares one record while other processes keep their own.
#include "support/ox_named_mutex.h"

#include <string.h>

#include "support/ox_common.h"
#include "support/ox_failure_context.h"
#include "support/ox_namespace.h"

namespace {

constexpr DWORD kRecordMappingBytes = 1024;
constexpr size_t kRecordNameBytes = 128;
constexpr size_t kFullNameBytes = 260;
constexpr char kBoundaryPrefix[] = "BOUNDARY_";
constexpr char kNamespacePrefix[] = "NAMESPACE_";

template <typename Fn>
Fn Lookup(HMODULE module, const char* name) {
  if (!module) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The record mutex, held for the life of the object.
class RecordLock {
 public:
  RecordLock() = default;
  ~RecordLock() {
    if (held_) ReleaseMutex(mutex_);
    if (!keep_ && mutex_) CloseHandle(mutex_);
  }
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;

  // Opens (or, when allowed, creates) and takes the record mutex.
  uint32_t Take(const char* name, bool mayCreate) {
    // MUTEX_MODIFY_STATE as well: the holder must be able to release it.
    mutex_ = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name);
    if (!mutex_) {
      if (!mayCreate) return OxLastErrorOrFail();
      SetLastError(ERROR_SUCCESS);
      mutex_ = CreateMutexA(nullptr, FALSE, name);
      if (!mutex_) return OxLastErrorOrFail();
      // The creating call keeps its handle for the life of the
      // process, which keeps the record mutex alive.
      keep_ = GetLastError() != ERROR_ALREADY_EXISTS;
    }
    const DWORD waited = WaitForSingleObject(mutex_, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return OxLastErrorOrFail();
    held_ = true;
    return OX_OK;
  }

 private:
  HANDLE mutex_ = nullptr;
  bool keep_ = false;
  bool held_ = false;
};

// The record mapping and its view.
class RecordView {
 public:
  RecordView() = default;
  ~RecordView() {
    if (view_) UnmapViewOfFile(view_);
    if (!keep_ && mapping_) CloseHandle(mapping_);
  }
  RecordView(const RecordView&) = delete;
  RecordView& operator=(const RecordView&) = delete;

  uint32_t Open(const char* name, bool mayCreate) {
    mapping_ = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name);
    if (!mapping_) {
      if (!mayCreate) return OxLastErrorOrFail();
      SetLastError(ERROR_SUCCESS);
      mapping_ =
          CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kRecordMappingBytes, name);
      if (!mapping_) return OxLastErrorOrFail();
      // As with the record mutex, the creator's handle keeps the record.
      keep_ = GetLastError() != ERROR_ALREADY_EXISTS;
      OxSetLowIntegrityLabel(mapping_);
    }
    view_ = MapViewOfFile(mapping_, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, kRecordMappingBytes);
    if (!view_) return OxLastErrorOrFail();
    return OX_OK;
  }

  OxNamespaceRecord* Record() const { return static_cast<OxNamespaceRecord*>(view_); }

 private:
  HANDLE mapping_ = nullptr;
  void* view_ = nullptr;
  bool keep_ = false;
};

// Everyone and, where known, all application packages: the SIDs the boundary
// and the namespace's DACL name.
class BoundarySids {
 public:
  BoundarySids() {
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone_))
      everyone_ = nullptr;
    DWORD size = sizeof(packagesBuffer_);
    if (CreateWellKnownSid(WinBuiltinAnyPackageSid, nullptr, packagesBuffer_, &size))
      packages_ = packagesBuffer_;
  }
  ~BoundarySids() {
    if (everyone_) FreeSid(everyone_);
  }
  BoundarySids(const BoundarySids&) = delete;
  BoundarySids& operator=(const BoundarySids&) = delete;

  PSID Everyone() const { return everyone_; }
  PSID Packages() const { return packages_; }

 private:
  PSID everyone_ = nullptr;
  PSID packages_ = nullptr;
  BYTE packagesBuffer_[68];
};

// Opens the namespace this system already has, or creates it. Fills the
// record's handles on success; leaves them empty on failure.
uint32_t SetUpNamespace(OxNamespaceRecord* record, const OxNamespaceApi* given) {
  BoundarySids sids;
  if (!sids.Everyone()) return OxLastErrorOrFail();
  if (record->privateNamespace && record->boundary) return OX_OK;

  record->kernel32 = GetModuleHandleA("kernel32.dll");
  const OxNamespaceApi api = given ? *given : OxNamespaceApiFrom(record->kernel32);
  if (!api.createBoundaryDescriptorA || !api.deleteBoundaryDescriptor || !api.addSidToBoundaryDescriptor ||
      !api.createPrivateNamespaceA || !api.openPrivateNamespaceA) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return ERROR_PROC_NOT_FOUND;
  }

  HANDLE boundary = api.createBoundaryDescriptorA(record->boundaryName, 0);
  if (!boundary) return OxLastErrorOrFail();
  uint32_t rc = OX_OK;
  if (!api.addSidToBoundaryDescriptor(&boundary, sids.Everyone())) rc = OxLastErrorOrFail();
  if (rc == OX_OK && sids.Packages()) api.addSidToBoundaryDescriptor(&boundary, sids.Packages());

  HANDLE opened = nullptr;
  if (rc == OX_OK) {
    opened = api.openPrivateNamespaceA(boundary, record->namespaceName);
    if (!opened) {
      SECURITY_DESCRIPTOR descriptor;
      PACL acl = nullptr;
      SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, FALSE};
      if (OxMakeOpenSecurity(&descriptor, &acl)) attributes.lpSecurityDescriptor = &descriptor;
      opened = api.createPrivateNamespaceA(&attributes, boundary, record->namespaceName);
      const DWORD createError = GetLastError();
      OxFreeOpenSecurity(&acl);
      if (opened) {
        OxSetLowIntegrityLabel(opened);
      } else if (createError == ERROR_ALREADY_EXISTS) {
        // Another process created it between our open and create.
        opened = api.openPrivateNamespaceA(boundary, record->namespaceName);
      }
      if (!opened) {
        SetLastError(createError);
        rc = OxLastErrorOrFail();
      }
    }
  }
  if (rc != OX_OK) {
    api.deleteBoundaryDescriptor(boundary);
    return rc;
  }
  record->boundary = boundary;
  record->privateNamespace = opened;
  return OX_OK;
}

uint32_t AppendMutexName(const char* prefix, const char* name, char* buffer, size_t capacity) {
  // Cut names are used as cut: every process cuts the same way.
  OxStrCopyA(buffer, capacity, prefix);
  OxStrCatA(buffer, capacity, "\\Mutex");
  OxStrCatA(buffer, capacity, name);
  return OX_OK;
}

}  // namespace

OxNamespaceApi OxNamespaceApiFrom(HMODULE module) {
  OxNamespaceApi api = {};
  api.createBoundaryDescriptorA =
      Lookup<decltype(api.createBoundaryDescriptorA)>(module, "CreateBoundaryDescriptorA");
  api.deleteBoundaryDescriptor =
      Lookup<decltype(api.deleteBoundaryDescriptor)>(module, "DeleteBoundaryDescriptor");
  api.addSidToBoundaryDescriptor =
      Lookup<decltype(api.addSidToBoundaryDescriptor)>(module, "AddSIDToBoundaryDescriptor");
  api.createPrivateNamespaceA =
      Lookup<decltype(api.createPrivateNamespaceA)>(module, "CreatePrivateNamespaceA");
  api.openPrivateNamespaceA = Lookup<decltype(api.openPrivateNamespaceA)>(module, "OpenPrivateNamespaceA");
  api.closePrivateNamespace = Lookup<decltype(api.closePrivateNamespace)>(module, "ClosePrivateNamespace");
  return api;
}

void OxNamespaceRecordNames(DWORD processId, char* mutexName, char* mappingName) {
  OxFormatA(mutexName, kRecordNameBytes, "Local\\LinkcoreV2_Mutex_%s_%d", OX_NAMESPACE_GUID_TEXT,
            static_cast<int>(processId));
  OxFormatA(mappingName, kRecordNameBytes, "Local\\LinkcoreV2_MapFile_%s_%d", OX_NAMESPACE_GUID_TEXT,
            static_cast<int>(processId));
}

uint32_t OxNamespaceAcquireWith(const OxNamespaceApi* api, OxNamespaceRecord* copy) {
  char mutexName[kRecordNameBytes];
  char mappingName[kRecordNameBytes];
  OxNamespaceRecordNames(GetCurrentProcessId(), mutexName, mappingName);

  RecordLock lock;
  uint32_t rc = lock.Take(mutexName, true);
  if (rc != OX_OK) return rc;
  RecordView view;
  rc = view.Open(mappingName, true);
  if (rc != OX_OK) return rc;

  OxNamespaceRecord* record = view.Record();
  if (record->privateNamespace) {
    ++record->userCount;
  } else {
    OxStrCopyA(record->boundaryName, sizeof(record->boundaryName), kBoundaryPrefix);
    OxStrCatA(record->boundaryName, sizeof(record->boundaryName), OX_NAMESPACE_GUID_TEXT);
    OxStrCopyA(record->namespaceName, sizeof(record->namespaceName), kNamespacePrefix);
    OxStrCatA(record->namespaceName, sizeof(record->namespaceName), OX_NAMESPACE_GUID_TEXT);
    rc = SetUpNamespace(record, api);
    if (rc != OX_OK) return rc;
    record->userCount = 1;
  }
  if (copy) memcpy(copy, record, sizeof(*copy));
  return OX_OK;
}

uint32_t OxNamespaceAcquire(OxNamespaceRecord* copy) { return OxNamespaceAcquireWith(nullptr, copy); }

uint32_t OxNamespaceReleaseWith(const OxNamespaceApi* given) {
  char mutexName[kRecordNameBytes];
  char mappingName[kRecordNameBytes];
  OxNamespaceRecordNames(GetCurrentProcessId(), mutexName, mappingName);

  // A process that never acquired has no record mutex: nothing to release.
  RecordLock lock;
  uint32_t rc = lock.Take(mutexName, false);
  if (rc != OX_OK) return rc;
  RecordView view;
  rc = view.Open(mappingName, false);
  if (rc != OX_OK) return rc;

  OxNamespaceRecord* record = view.Record();
  const OxNamespaceApi api = given ? *given : OxNamespaceApiFrom(record->kernel32);
  if (!api.closePrivateNamespace || !api.deleteBoundaryDescriptor) return OX_OK;
  if (record->userCount > 0 && --record->userCount == 0) {
    // Flags 0: closed for this process only, never destroyed for others.
    if (record->privateNamespace) api.closePrivateNamespace(record->privateNamespace, 0);
    if (record->boundary) api.deleteBoundaryDescriptor(record->boundary);
    record->privateNamespace = nullptr;
    record->boundary = nullptr;
  }
  return OX_OK;
}

uint32_t OxNamespaceRelease(void) { return OxNamespaceReleaseWith(nullptr); }

uint32_t OxBuildMutexNameFor(uint32_t osCode, const OxNamespaceApi* api, const char* name, char* buffer,
                             size_t capacity) {
  if (!name || !buffer || capacity == 0) return OX_E_INVALID_ARG;
  if (osCode < OX_OS_VISTA) return AppendMutexName("Global", name, buffer, capacity);
  OxNamespaceRecord record;
  memset(&record, 0, sizeof(record));
  if (OxNamespaceAcquireWith(api, &record) == OX_OK && record.privateNamespace)
    return AppendMutexName(record.namespaceName, name, buffer, capacity);
  // Without a namespace every process falls back to the machine-wide name,
  // so a second instance is still found (an empty name would give each
  // process a mutex of its own and guard nothing).
  return AppendMutexName("Global", name, buffer, capacity);
}

uint32_t OxBuildMutexName(const char* name, char* buffer, size_t capacity) {
  return OxBuildMutexNameFor(OxGetOsVersionCode(), nullptr, name, buffer, capacity);
}

uint32_t OxCreateNamedMutex(const char* name, int* created, HANDLE* handle) {
  if (!handle) return OX_E_INVALID_ARG;
  char fullName[kFullNameBytes];
  memset(fullName, 0, sizeof(fullName));
  const bool named = name && name[0];
  if (named) OxBuildMutexName(name, fullName, sizeof(fullName));

  SECURITY_DESCRIPTOR descriptor;
  PACL acl = nullptr;
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, FALSE};
  if (OxMakeOpenSecurity(&descriptor, &acl)) attributes.lpSecurityDescriptor = &descriptor;
  SetLastError(ERROR_SUCCESS);
  HANDLE mutex = CreateMutexA(&attributes, FALSE, named ? fullName : nullptr);
  const DWORD error = GetLastError();
  OxFreeOpenSecurity(&acl);
  if (created) *created = (mutex && error != ERROR_ALREADY_EXISTS) ? 1 : 0;
  *handle = mutex;
  if (!mutex) return OxErrorOrFail(error);
  OxSetLowIntegrityLabel(mutex);
  return OX_OK;
}

uint32_t OxOpenNamedMutex(const char* name, HANDLE* handle) {
  if (!name || !name[0] || !handle) return OX_E_INVALID_ARG;
  char fullName[kFullNameBytes];
  memset(fullName, 0, sizeof(fullName));
  OxBuildMutexName(name, fullName, sizeof(fullName));
  *handle = OpenMutexA(SYNCHRONIZE, FALSE, fullName);
  return *handle ? OX_OK : OX_E_OPEN_FAILED;
}

uint32_t OxReleaseMutex(HANDLE handle) {
  if (!handle) return OX_E_INVALID_ARG;
  return ReleaseMutex(handle) ? OX_OK : OxLastErrorOrFail();
}

uint32_t OxCloseHandle(HANDLE handle) {
  if (!handle) return OX_E_INVALID_ARG;
  return CloseHandle(handle) ? OX_OK : OxLastErrorOrFail();
}
