// Named mutexes across processes, the name builder and its fallback, and the
// namespace record walked through fake entry points (the platform under Wine
// has none: GetProcAddress answers NULL for every private-namespace call).
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <string>

#include "support/ox_common.h"
#include "support/ox_named_mutex.h"
#include "support/ox_namespace.h"
#include "support/ox_scoped.h"
#include "tests/common/ox_test_env.h"

namespace {

std::string UniqueName(const char* tag) {
  char name[96];
  OxFormatA(name, sizeof(name), "OxSupportTest_%lu_%s", GetCurrentProcessId(), tag);
  return name;
}

DWORD RunHelper(const std::string& arguments) {
  const std::wstring helper = oxtest::BinaryDir() + L"support_mutex_helper.exe";
  std::wstring command = L"\"" + helper + L"\" ";
  command.append(arguments.begin(), arguments.end());
  return oxtest::RunAndWait(command);
}

// ---- the record through fake entry points ---------------------------------
// These run first: the record is per process, and on the platform under test
// nothing else in this process can have set up a namespace before them.

struct FakeNamespace {
  int boundaries = 0, deletes = 0, sidsAdded = 0, opens = 0, creates = 0, closes = 0;
  bool openSucceeds = false;
  bool createSucceeds = true;
  bool createHadSecurity = false;
  std::string lastBoundaryName, lastPrefix;
};
FakeNamespace g_ns;

HANDLE WINAPI FakeCreateBoundary(LPCSTR name, ULONG) {
  ++g_ns.boundaries;
  g_ns.lastBoundaryName = name;
  return reinterpret_cast<HANDLE>(0xB0);
}
VOID WINAPI FakeDeleteBoundary(HANDLE) { ++g_ns.deletes; }
BOOL WINAPI FakeAddSid(HANDLE*, PSID sid) {
  g_ns.sidsAdded += IsValidSid(sid) ? 1 : 0;
  return TRUE;
}
HANDLE WINAPI FakeCreateNamespace(LPSECURITY_ATTRIBUTES attributes, LPVOID, LPCSTR prefix) {
  ++g_ns.creates;
  g_ns.lastPrefix = prefix;
  g_ns.createHadSecurity = attributes && attributes->lpSecurityDescriptor;
  if (!g_ns.createSucceeds) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return reinterpret_cast<HANDLE>(0xA0);
}
HANDLE WINAPI FakeOpenNamespace(LPVOID, LPCSTR prefix) {
  ++g_ns.opens;
  g_ns.lastPrefix = prefix;
  if (!g_ns.openSucceeds) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HANDLE>(0xA1);
}
BOOLEAN WINAPI FakeCloseNamespace(HANDLE, ULONG flags) {
  // Flags 0 only: the namespace must never be destroyed for other processes.
  if (flags == 0) ++g_ns.closes;
  return TRUE;
}

OxNamespaceApi FakeApi() {
  OxNamespaceApi api;
  api.createBoundaryDescriptorA = &FakeCreateBoundary;
  api.deleteBoundaryDescriptor = &FakeDeleteBoundary;
  api.addSidToBoundaryDescriptor = &FakeAddSid;
  api.createPrivateNamespaceA = &FakeCreateNamespace;
  api.openPrivateNamespaceA = &FakeOpenNamespace;
  api.closePrivateNamespace = &FakeCloseNamespace;
  return api;
}

const char kNamespaceName[] = "NAMESPACE_" OX_NAMESPACE_GUID_TEXT;

TEST(NamespaceRecord, CreatedOnceCountedAndClosedAtTheLastRelease) {
  g_ns = FakeNamespace();
  const OxNamespaceApi api = FakeApi();
  OxNamespaceRecord record;
  ASSERT_EQ(OX_OK, OxNamespaceAcquireWith(&api, &record));
  EXPECT_EQ(1, g_ns.opens);
  EXPECT_EQ(1, g_ns.creates);
  EXPECT_TRUE(g_ns.createHadSecurity);
  EXPECT_GE(g_ns.sidsAdded, 1);
  EXPECT_EQ("BOUNDARY_" OX_NAMESPACE_GUID_TEXT, g_ns.lastBoundaryName);
  EXPECT_EQ(kNamespaceName, g_ns.lastPrefix);
  EXPECT_EQ(reinterpret_cast<HANDLE>(0xA0), record.privateNamespace);
  EXPECT_EQ(reinterpret_cast<HANDLE>(0xB0), record.boundary);
  EXPECT_STREQ(kNamespaceName, record.namespaceName);
  EXPECT_EQ(1, record.userCount);

  // Every name built on Vista and later takes one more reference.
  char name[260];
  ASSERT_EQ(OX_OK, OxBuildMutexNameFor(0x229, &api, "ABC", name, sizeof(name)));
  EXPECT_EQ(std::string(kNamespaceName) + "\\MutexABC", name);
  ASSERT_EQ(OX_OK, OxNamespaceAcquireWith(&api, &record));
  EXPECT_EQ(3, record.userCount);
  EXPECT_EQ(1, g_ns.creates) << "the namespace is set up once per process";

  EXPECT_EQ(OX_OK, OxNamespaceReleaseWith(&api));
  EXPECT_EQ(OX_OK, OxNamespaceReleaseWith(&api));
  EXPECT_EQ(0, g_ns.closes);
  EXPECT_EQ(OX_OK, OxNamespaceReleaseWith(&api));
  EXPECT_EQ(1, g_ns.closes);
  EXPECT_EQ(1, g_ns.deletes);
  // A further release finds nothing to count down.
  EXPECT_EQ(OX_OK, OxNamespaceReleaseWith(&api));
  EXPECT_EQ(1, g_ns.closes);
}

TEST(NamespaceRecord, OpensTheNamespaceAnotherProcessCreated) {
  g_ns = FakeNamespace();
  g_ns.openSucceeds = true;
  const OxNamespaceApi api = FakeApi();
  OxNamespaceRecord record;
  ASSERT_EQ(OX_OK, OxNamespaceAcquireWith(&api, &record));
  EXPECT_EQ(0, g_ns.creates);
  EXPECT_EQ(reinterpret_cast<HANDLE>(0xA1), record.privateNamespace);
  EXPECT_EQ(OX_OK, OxNamespaceReleaseWith(&api));
  EXPECT_EQ(1, g_ns.closes);
}

TEST(NamespaceRecord, FailedSetUpDeletesTheBoundaryAndNamesFallBack) {
  g_ns = FakeNamespace();
  g_ns.createSucceeds = false;
  const OxNamespaceApi api = FakeApi();
  OxNamespaceRecord record;
  memset(&record, 0, sizeof(record));
  EXPECT_EQ(static_cast<uint32_t>(ERROR_ACCESS_DENIED), OxNamespaceAcquireWith(&api, &record));
  EXPECT_EQ(1, g_ns.deletes);

  char name[260];
  EXPECT_EQ(OX_OK, OxBuildMutexNameFor(0x229, &api, "ABC", name, sizeof(name)));
  EXPECT_STREQ("Global\\MutexABC", name);
  EXPECT_EQ(OX_OK, OxBuildMutexNameFor(OX_OS_UNKNOWN, &api, "ABC", name, sizeof(name)));
  EXPECT_STREQ("Global\\MutexABC", name);
  EXPECT_EQ(0, g_ns.closes);
}

// ---- names ------------------------------------------------------------------

TEST(MutexName, PreVistaUsesGlobalAndTouchesNoRecord) {
  // A fresh process, so that nothing else has made this process's record.
  EXPECT_EQ(0u, RunHelper("name-prevista ABC"));
}

TEST(MutexName, FallsBackToGlobalWithoutANamespace) {
  const OxNamespaceApi real = OxNamespaceApiFrom(GetModuleHandleA("kernel32.dll"));
  char name[260];
  ASSERT_EQ(OX_OK, OxBuildMutexName("ABC", name, sizeof(name)));
  if (!real.createPrivateNamespaceA) {
    // Wine 8 exports no private-namespace calls; Windows since Vista does.
    EXPECT_STREQ("Global\\MutexABC", name);
  } else {
    EXPECT_EQ(std::string(kNamespaceName) + "\\MutexABC", name);
  }
}

TEST(MutexName, CutAtTheBuffer) {
  const std::string longName(300, 'P');
  char name[260];
  memset(name, '#', sizeof(name));
  OxBuildMutexName(longName.c_str(), name, sizeof(name));
  EXPECT_EQ(259u, strlen(name));
  EXPECT_EQ(OX_E_INVALID_ARG, OxBuildMutexName(nullptr, name, sizeof(name)));
  EXPECT_EQ(OX_E_INVALID_ARG, OxBuildMutexName("ABC", nullptr, 260));

  // The cut name is the one used, the same way in every caller.
  const std::string cutName = UniqueName("cut") + std::string(300, 'Q');
  HANDLE first = nullptr, second = nullptr;
  int created = -1;
  ASSERT_EQ(OX_OK, OxCreateNamedMutex(cutName.c_str(), &created, &first));
  EXPECT_EQ(1, created);
  ASSERT_EQ(OX_OK, OxOpenNamedMutex(cutName.c_str(), &second));
  EXPECT_NE(nullptr, second);
  OxCloseHandle(second);
  OxCloseHandle(first);
}

// ---- mutexes across processes -----------------------------------------------

TEST(NamedMutex, SecondProcessSeesTheFirstOnesMutex) {
  const std::string name = UniqueName("guard");
  HANDLE mutex = nullptr;
  int created = -1;
  ASSERT_EQ(OX_OK, OxCreateNamedMutex(name.c_str(), &created, &mutex));
  ASSERT_NE(nullptr, mutex);
  EXPECT_EQ(1, created);

  EXPECT_EQ(0u, RunHelper("open " + name)) << "open succeeds";
  EXPECT_EQ(0u, RunHelper("create " + name)) << "create answers already there";
  EXPECT_EQ(1u, RunHelper("open " + UniqueName("other"))) << "a different name is not seen";
  EXPECT_EQ(1u, RunHelper("create " + UniqueName("other"))) << "a different name is created afresh";

  EXPECT_EQ(OX_OK, OxCloseHandle(mutex));
  // With the last handle gone the name is free again.
  EXPECT_EQ(1u, RunHelper("open " + name));
}

TEST(NamedMutex, FirstProcessInAnotherProcessIsSeenHere) {
  const std::string name = UniqueName("held");
  const std::string eventName = UniqueName("ready");
  ScopedHandle ready(CreateEventA(nullptr, TRUE, FALSE, eventName.c_str()));
  ASSERT_TRUE(ready.Valid());
  const std::wstring helper = oxtest::BinaryDir() + L"support_mutex_helper.exe";
  std::wstring command = L"\"" + helper + L"\" hold ";
  command += std::wstring(name.begin(), name.end()) + L" " + std::wstring(eventName.begin(), eventName.end());
  oxtest::ChildProcess child(command);
  ASSERT_TRUE(child.Started());
  HANDLE waits[2] = {ready.Get(), child.Handle()};
  ASSERT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, waits, FALSE, 60000)) << "the helper made its mutex";

  HANDLE opened = nullptr;
  ASSERT_EQ(OX_OK, OxOpenNamedMutex(name.c_str(), &opened));
  EXPECT_NE(nullptr, opened);
  OxCloseHandle(opened);
  HANDLE again = nullptr;
  int created = -1;
  ASSERT_EQ(OX_OK, OxCreateNamedMutex(name.c_str(), &created, &again));
  EXPECT_EQ(0, created);
  EXPECT_NE(nullptr, again);
  OxCloseHandle(again);
}

TEST(NamedMutex, ArgumentsAndAnswers) {
  HANDLE handle = reinterpret_cast<HANDLE>(1);
  EXPECT_EQ(OX_E_INVALID_ARG, OxOpenNamedMutex("", &handle));
  EXPECT_EQ(OX_E_INVALID_ARG, OxOpenNamedMutex(nullptr, &handle));
  EXPECT_EQ(OX_E_INVALID_ARG, OxOpenNamedMutex("ABC", nullptr));
  EXPECT_EQ(OX_E_OPEN_FAILED, OxOpenNamedMutex(UniqueName("absent").c_str(), &handle));
  EXPECT_EQ(nullptr, handle);
  EXPECT_EQ(OX_E_INVALID_ARG, OxCreateNamedMutex("ABC", nullptr, nullptr));
  EXPECT_EQ(OX_E_INVALID_ARG, OxReleaseMutex(nullptr));
  EXPECT_EQ(OX_E_INVALID_ARG, OxCloseHandle(nullptr));

  // An empty name gives a mutex of this caller's alone.
  int created = -1;
  HANDLE unnamed = nullptr;
  ASSERT_EQ(OX_OK, OxCreateNamedMutex("", &created, &unnamed));
  EXPECT_EQ(1, created);
  EXPECT_NE(nullptr, unnamed);
  // Not owned at creation: releasing it is refused by the platform.
  EXPECT_EQ(static_cast<uint32_t>(ERROR_NOT_OWNER), OxReleaseMutex(unnamed));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(unnamed, 0));
  EXPECT_EQ(OX_OK, OxReleaseMutex(unnamed));
  EXPECT_EQ(OX_OK, OxCloseHandle(unnamed));
}

TEST(OpenSecurity, EveryoneAndAllPackagesGetFullAccess) {
  SECURITY_DESCRIPTOR descriptor;
  PACL acl = nullptr;
  ASSERT_TRUE(OxMakeOpenSecurity(&descriptor, &acl));
  ASSERT_NE(nullptr, acl);
  BOOL present = FALSE, defaulted = TRUE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(&descriptor, &present, &dacl, &defaulted));
  EXPECT_TRUE(present);
  EXPECT_EQ(acl, dacl);

  BYTE packages[68];
  DWORD packagesSize = sizeof(packages);
  const bool knowsPackages = CreateWellKnownSid(WinBuiltinAnyPackageSid, nullptr, packages, &packagesSize);
  BYTE everyone[68];
  DWORD everyoneSize = sizeof(everyone);
  ASSERT_TRUE(CreateWellKnownSid(WinWorldSid, nullptr, everyone, &everyoneSize));
  ASSERT_EQ(knowsPackages ? 2 : 1, acl->AceCount);

  DWORD expectBytes = sizeof(ACL) + sizeof(ACE_HEADER) + sizeof(ACCESS_MASK) + everyoneSize;
  if (knowsPackages) expectBytes += sizeof(ACE_HEADER) + sizeof(ACCESS_MASK) + packagesSize;
  EXPECT_EQ((expectBytes + 3) & ~3u, acl->AclSize);

  PSID expectSids[2] = {everyone, packages};
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(GetAce(acl, i, reinterpret_cast<void**>(&ace)));
    EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, ace->Header.AceType);
    EXPECT_EQ(static_cast<ACCESS_MASK>(GENERIC_ALL), ace->Mask);
    EXPECT_TRUE(EqualSid(&ace->SidStart, expectSids[i])) << "ACE " << i;
  }
  OxFreeOpenSecurity(&acl);
  EXPECT_EQ(nullptr, acl);
}

TEST(LowIntegrityLabel, AcceptedOnKernelObjects) {
  // Wine accepts the label and keeps none (no integrity levels); Windows
  // keeps it. The answer is the same: the call succeeded.
  ScopedHandle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  ASSERT_TRUE(event.Valid());
  EXPECT_TRUE(OxSetLowIntegrityLabel(event.Get()));
  EXPECT_FALSE(OxSetLowIntegrityLabel(nullptr));
}

TEST(NamespaceRelease, ProcessThatNeverAcquiredTouchesNothing) {
  // OpenMutexA of the missing record mutex leaves ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), RunHelper("release-fresh"));
}

}  // namespace
