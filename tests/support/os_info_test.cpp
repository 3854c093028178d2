// The OS facts through fake entry points (the fallback chain, the
// architecture checks) and against the real platform under Wine.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <string>

#include "support/ox_common.h"
#include "support/ox_os_info.h"
#include "support/ox_scoped.h"
#include "tests/common/ox_test_env.h"

namespace {

// What the fake entry points answer; one fake system per test.
struct FakeSystem {
  bool rtlGetVersionOk = false;
  bool rtlGetVersionBasicOnly = false;
  bool getVersionExOk = false;
  DWORD compatMajor = 6, compatMinor = 2, compatBuild = 9200;  // what GetVersionExW pretends
  BYTE compatProduct = 3;
  DWORD trueMajor = 10, trueMinor = 0, trueBuild = 17763;
  WORD nativeArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
  BOOL wow64Process2Ok = TRUE;
  USHORT nativeMachine = 0;  // as IsWow64Process2 reports it
  int rtlGetVersionCalls = 0;
  DWORD sizesSeen[4] = {};
  int getVersionExCalls = 0;
};
FakeSystem g_fake;

LONG WINAPI FakeRtlGetVersion(OSVERSIONINFOEXW* info) {
  ++g_fake.rtlGetVersionCalls;
  const bool ok = g_fake.rtlGetVersionOk &&
                  (!g_fake.rtlGetVersionBasicOnly || info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOW));
  if (!ok) return static_cast<LONG>(0xC000000D);  // invalid parameter
  info->dwMajorVersion = g_fake.trueMajor;
  info->dwMinorVersion = g_fake.trueMinor;
  info->dwBuildNumber = g_fake.trueBuild;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW)) info->wProductType = 1;
  return 0;
}

BOOL WINAPI FakeGetVersionEx(OSVERSIONINFOEXW* info) {
  if (g_fake.getVersionExCalls < 4) g_fake.sizesSeen[g_fake.getVersionExCalls] = info->dwOSVersionInfoSize;
  ++g_fake.getVersionExCalls;
  if (!g_fake.getVersionExOk) return FALSE;
  info->dwMajorVersion = g_fake.compatMajor;
  info->dwMinorVersion = g_fake.compatMinor;
  info->dwBuildNumber = g_fake.compatBuild;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  info->wProductType = g_fake.compatProduct;
  return TRUE;
}

VOID WINAPI FakeRtlGetNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build) {
  *major = g_fake.trueMajor;
  *minor = g_fake.trueMinor;
  *build = g_fake.trueBuild;
}

VOID WINAPI FakeGetNativeSystemInfo(SYSTEM_INFO* info) {
  info->wProcessorArchitecture = g_fake.nativeArchitecture;
}

BOOL WINAPI FakeIsWow64Process2(HANDLE, USHORT* processMachine, USHORT* nativeMachine) {
  if (!g_fake.wow64Process2Ok) return FALSE;
  *processMachine = IMAGE_FILE_MACHINE_I386;
  *nativeMachine = g_fake.nativeMachine;
  return TRUE;
}

OxPlatformApi FakeApi(bool withRtlGetVersion, bool withNumbers) {
  OxPlatformApi api = {};
  api.rtlGetVersion = withRtlGetVersion ? &FakeRtlGetVersion : nullptr;
  api.getVersionExW = &FakeGetVersionEx;
  api.rtlGetNtVersionNumbers = withNumbers ? &FakeRtlGetNtVersionNumbers : nullptr;
  api.getNativeSystemInfo = &FakeGetNativeSystemInfo;
  api.isWow64Process2 = &FakeIsWow64Process2;
  return api;
}

OSVERSIONINFOEXW ZeroRecord() {
  OSVERSIONINFOEXW info;
  memset(&info, 0, sizeof(info));
  return info;
}

TEST(VersionChain, RtlGetVersionAnswersAlone) {
  g_fake = FakeSystem();
  g_fake.rtlGetVersionOk = true;
  g_fake.trueBuild = 19045;
  OSVERSIONINFOEXW info = ZeroRecord();
  OxGetVersionInfoUsing(FakeApi(true, true), &info);
  EXPECT_EQ(10u, info.dwMajorVersion);
  EXPECT_EQ(19045u, info.dwBuildNumber);
  EXPECT_EQ(1, info.wProductType);
  EXPECT_EQ(0, g_fake.getVersionExCalls);
}

TEST(VersionChain, RtlGetVersionRetriesWithTheBasicRecord) {
  g_fake = FakeSystem();
  g_fake.rtlGetVersionOk = true;
  g_fake.rtlGetVersionBasicOnly = true;
  OSVERSIONINFOEXW info = ZeroRecord();
  OxGetVersionInfoUsing(FakeApi(true, true), &info);
  EXPECT_EQ(2, g_fake.rtlGetVersionCalls);
  EXPECT_EQ(sizeof(OSVERSIONINFOW), info.dwOSVersionInfoSize);
  EXPECT_EQ(17763u, info.dwBuildNumber);
  EXPECT_EQ(0, g_fake.getVersionExCalls);
}

TEST(VersionChain, TrueNumbersWinOverCompatibilityAnswer) {
  struct Case {
    bool withRtl;
    bool rtlOk;
  };
  const Case cases[] = {{false, false}, {true, false}};
  for (const Case& c : cases) {
    g_fake = FakeSystem();
    g_fake.rtlGetVersionOk = c.rtlOk;
    g_fake.getVersionExOk = true;
    OSVERSIONINFOEXW info = ZeroRecord();
    OxGetVersionInfoUsing(FakeApi(c.withRtl, true), &info);
    EXPECT_EQ(10u, info.dwMajorVersion) << c.withRtl;
    EXPECT_EQ(0u, info.dwMinorVersion) << c.withRtl;
    EXPECT_EQ(17763u, info.dwBuildNumber) << c.withRtl;
    // The product type comes from GetVersionExW, which answered.
    EXPECT_EQ(3, info.wProductType) << c.withRtl;
    EXPECT_EQ(1, g_fake.getVersionExCalls) << c.withRtl;
    EXPECT_EQ(sizeof(OSVERSIONINFOEXW), g_fake.sizesSeen[0]);
    EXPECT_EQ(0x1004u, OxOsCodeFromVersion(info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber,
                                           info.dwPlatformId, info.wProductType));
  }
}

TEST(VersionChain, EverythingFailsButTheNumbers) {
  // RtlGetVersion missing, GetVersionExW failing for both record sizes.
  g_fake = FakeSystem();
  g_fake.trueMajor = 6;
  g_fake.trueMinor = 3;
  g_fake.trueBuild = 9600;
  OSVERSIONINFOEXW info = ZeroRecord();
  OxGetVersionInfoUsing(FakeApi(false, true), &info);
  EXPECT_EQ(2, g_fake.getVersionExCalls);
  EXPECT_EQ(sizeof(OSVERSIONINFOEXW), g_fake.sizesSeen[0]);
  EXPECT_EQ(sizeof(OSVERSIONINFOW), g_fake.sizesSeen[1]);
  EXPECT_EQ(6u, info.dwMajorVersion);
  EXPECT_EQ(3u, info.dwMinorVersion);
  EXPECT_EQ(9600u, info.dwBuildNumber);
  EXPECT_EQ(1, info.wProductType);
}

TEST(VersionChain, NothingAnswersLeavesTheRecordAsItWas) {
  g_fake = FakeSystem();
  OSVERSIONINFOEXW info = ZeroRecord();
  OxGetVersionInfoUsing(FakeApi(false, false), &info);
  EXPECT_EQ(0u, info.dwMajorVersion);
  EXPECT_EQ(0, info.wProductType);
  EXPECT_EQ(OX_OS_UNKNOWN, OxOsCodeFromVersion(info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber,
                                               info.dwPlatformId, info.wProductType));
}

TEST(VersionNumbers, BuildFlagBitsAreMaskedOff) {
  struct Case {
    DWORD raw;
    uint32_t build;
  };
  const Case cases[] = {
      {17763u | 0xF0000000u, 17763},
      {7601u | 0xC0000000u, 7601},
      {22631u, 22631},
      {0xFFFFFFFFu, 0xFFFF},
  };
  for (const Case& c : cases) {
    g_fake = FakeSystem();
    g_fake.trueBuild = c.raw;
    uint32_t major = 0, minor = 0, build = 0;
    EXPECT_EQ(OX_OK, OxGetNtVersionNumbersUsing(FakeApi(false, true), &major, &minor, &build));
    EXPECT_EQ(10u, major);
    EXPECT_EQ(c.build, build) << std::hex << c.raw;
    // The fallback chain stores the masked number too.
    OSVERSIONINFOEXW info = ZeroRecord();
    OxGetVersionInfoUsing(FakeApi(false, true), &info);
    EXPECT_EQ(c.build, info.dwBuildNumber) << std::hex << c.raw;
  }
  // Every output is optional; a missing entry point is reported.
  EXPECT_EQ(OX_OK, OxGetNtVersionNumbersUsing(FakeApi(false, true), nullptr, nullptr, nullptr));
  EXPECT_EQ(OX_E_INVALID_ARG, OxGetNtVersionNumbersUsing(FakeApi(false, false), nullptr, nullptr, nullptr));
}

TEST(Os64Bit, ArchitectureDecisions) {
  struct Case {
    WORD architecture;
    bool withWow64Process2;
    BOOL wow64Ok;
    USHORT nativeMachine;
    int is64;
  };
  const Case cases[] = {
      {PROCESSOR_ARCHITECTURE_INTEL, true, TRUE, 0, 0},
      {PROCESSOR_ARCHITECTURE_INTEL, true, TRUE, 0xAA64, 1},  // x86 emulated on ARM64
      {PROCESSOR_ARCHITECTURE_INTEL, true, FALSE, 0xAA64, 0},
      {PROCESSOR_ARCHITECTURE_INTEL, false, TRUE, 0xAA64, 0},
      {PROCESSOR_ARCHITECTURE_INTEL, true, TRUE, IMAGE_FILE_MACHINE_AMD64, 0},
      {PROCESSOR_ARCHITECTURE_AMD64, false, TRUE, 0, 1},
      {PROCESSOR_ARCHITECTURE_IA64, false, TRUE, 0, 1},
      {PROCESSOR_ARCHITECTURE_ALPHA64, false, TRUE, 0, 1},
      {12 /* ARM64 */, false, TRUE, 0, 1},
      {PROCESSOR_ARCHITECTURE_ARM, true, TRUE, 0, 0},
  };
  for (const Case& c : cases) {
    g_fake = FakeSystem();
    g_fake.nativeArchitecture = c.architecture;
    g_fake.wow64Process2Ok = c.wow64Ok;
    g_fake.nativeMachine = c.nativeMachine;
    OxPlatformApi api = FakeApi(false, false);
    if (!c.withWow64Process2) api.isWow64Process2 = nullptr;
    EXPECT_EQ(c.is64, OxIsOs64BitUsing(api))
        << "architecture " << c.architecture << " native machine " << std::hex << c.nativeMachine;
  }
  OxPlatformApi none = {};
  EXPECT_FALSE(OxIsOs64BitUsing(none));
}

TEST(RealSystem, VersionMatchesThePlatform) {
  // Wine reports Windows 7 SP1 workstation (0x229); a real Windows answers
  // its own code. Either way the record agrees with the true numbers.
  uint32_t major = 0, minor = 0, build = 0;
  ASSERT_EQ(OX_OK, OxGetNtVersionNumbers(&major, &minor, &build));
  OSVERSIONINFOEXW info = ZeroRecord();
  OxGetVersionInfo(&info);
  EXPECT_EQ(major, info.dwMajorVersion);
  EXPECT_EQ(minor, info.dwMinorVersion);
  EXPECT_EQ(build, info.dwBuildNumber & 0xFFFFu);
  EXPECT_EQ(static_cast<DWORD>(VER_PLATFORM_WIN32_NT), info.dwPlatformId);
  EXPECT_EQ(OxOsCodeFromVersion(info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber,
                                info.dwPlatformId, info.wProductType),
            OxGetOsVersionCode());
  EXPECT_NE(OX_OS_UNKNOWN, OxGetOsVersionCode());
}

TEST(RealSystem, SixtyFourBitMatchesTheFlavour) { EXPECT_EQ(oxtest::IsWindows64() ? 1 : 0, OxIsOs64Bit()); }

// The machine field of a PE file's header, 0 when it cannot be read.
WORD MachineOf(const wchar_t* path) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  ScopedHandle owner(file);
  BYTE header[1024];
  DWORD got = 0;
  if (!ReadFile(file, header, sizeof(header), &got, nullptr) || got < 0x40) return 0;
  DWORD peOffset = 0;
  memcpy(&peOffset, header + 0x3C, 4);
  if (peOffset + 6 > got) return 0;
  WORD machine = 0;
  memcpy(&machine, header + peOffset + 4, 2);
  return machine;
}

TEST(RealSystem, RedirectionOffShowsTheNativeSystemFolder) {
  wchar_t system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
  const std::wstring kernel = std::wstring(system) + L"\\kernel32.dll";
  EXPECT_EQ(IMAGE_FILE_MACHINE_I386, MachineOf(kernel.c_str()));
  {
    ScopedRedirectionOff off;
    EXPECT_EQ(oxtest::IsWindows64(), off.Active());
    // With redirection off a 64-bit system shows its own 64-bit files.
    EXPECT_EQ(oxtest::IsWindows64() ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386,
              MachineOf(kernel.c_str()));
  }
  EXPECT_EQ(IMAGE_FILE_MACHINE_I386, MachineOf(kernel.c_str()));
  // Reverting without a disable, or twice, does no harm.
  OxWow64FsRedirect(false);
  EXPECT_EQ(IMAGE_FILE_MACHINE_I386, MachineOf(kernel.c_str()));
}

TEST(RealSystem, OverlappingHoldersLeaveRedirectionOnOnceBothAreGone) {
  // Two actions alive at once, the first made ending first.
  wchar_t system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
  const std::wstring kernel = std::wstring(system) + L"\\kernel32.dll";
  const WORD native = oxtest::IsWindows64() ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386;
  struct Case {
    const char* what;
    bool firstEndsFirst;
  };
  const Case cases[] = {{"first made, first gone", true}, {"last made, first gone", false}};
  for (const Case& c : cases) {
    auto* first = new ScopedRedirectionOff();
    auto* second = new ScopedRedirectionOff();
    EXPECT_EQ(native, MachineOf(kernel.c_str())) << c.what;
    delete (c.firstEndsFirst ? first : second);
    EXPECT_EQ(native, MachineOf(kernel.c_str())) << c.what << ": one holder still lives";
    delete (c.firstEndsFirst ? second : first);
    EXPECT_EQ(IMAGE_FILE_MACHINE_I386, MachineOf(kernel.c_str())) << c.what << ": both are gone";
  }
}

TEST(RealSystem, SystemLanguageOfAnEnglishProcess) {
  // This binary runs with LC_ALL=en_US.UTF-8, which Wine turns into 0x0409.
  uint32_t code = 99;
  EXPECT_EQ(OX_OK, OxGetSystemLanguage(&code));
  EXPECT_EQ(OX_LANG_ENGLISH, code);
  EXPECT_EQ(OxLanguageCodeFromLangId(GetSystemDefaultLangID()), code);
  EXPECT_EQ(OX_E_INVALID_ARG, OxGetSystemLanguage(nullptr));
}

bool IsGuidText(const char* text) {
  static const char pattern[] = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
  for (size_t i = 0; i < 36; ++i) {
    const char c = text[i];
    if (pattern[i] == '-') {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return text[36] == '\0';
}

TEST(GuidText, FreshLowerCaseGuidsOrAllZero) {
  char first[64];
  char second[64];
  memset(first, '#', sizeof(first));
  memset(second, '#', sizeof(second));
  OxNewGuidText(first, 64);
  OxNewGuidText(second, 64);
  EXPECT_TRUE(IsGuidText(first)) << first;
  EXPECT_TRUE(IsGuidText(second)) << second;
  EXPECT_STRNE(first, second);
  for (size_t i = 37; i < 64; ++i) EXPECT_EQ(0, first[i]) << i;

  struct Case {
    uint32_t capacity;
    bool filled;
  };
  const Case cases[] = {{36, false}, {37, true}, {1, false}};
  for (const Case& c : cases) {
    char buffer[40];
    memset(buffer, '#', sizeof(buffer));
    OxNewGuidText(buffer, c.capacity);
    if (c.filled) {
      EXPECT_TRUE(IsGuidText(buffer)) << c.capacity;
    } else {
      for (uint32_t i = 0; i < c.capacity; ++i) EXPECT_EQ(0, buffer[i]) << c.capacity << " byte " << i;
    }
    EXPECT_EQ('#', buffer[c.capacity]) << "nothing beyond the capacity, " << c.capacity;
  }
  OxNewGuidText(nullptr, 64);
}

TEST(StartStop, CountedAndAlwaysUnlocked) {
  // A stop without a start answers "not started" and must leave the lock
  // free, or the next start would wait for ever.
  EXPECT_EQ(OX_COMMON_NOT_STARTED, OxCommonUninit());
  EXPECT_EQ(OX_OK, OxCommonInit());
  EXPECT_EQ(OX_OK, OxCommonUninit());
  EXPECT_EQ(OX_COMMON_NOT_STARTED, OxCommonUninit());
  // The application and the driver both start it; one stop is not the last.
  EXPECT_EQ(OX_OK, OxCommonInit());
  EXPECT_EQ(OX_OK, OxCommonInit());
  EXPECT_EQ(OX_OK, OxCommonUninit());
  EXPECT_EQ(OX_OK, OxCommonUninit());
  EXPECT_EQ(OX_COMMON_NOT_STARTED, OxCommonUninit());
}

DWORD WINAPI StartStopMany(LPVOID) {
  for (int i = 0; i < 200; ++i) {
    if (OxCommonInit() != OX_OK || OxCommonUninit() != OX_OK) return 1;
  }
  return 0;
}

TEST(StartStop, SerialisedAcrossThreads) {
  ASSERT_EQ(OX_OK, OxCommonInit());  // keeps the count above zero throughout
  HANDLE threads[4];
  for (HANDLE& t : threads) t = CreateThread(nullptr, 0, &StartStopMany, nullptr, 0, nullptr);
  for (HANDLE t : threads) {
    ASSERT_NE(nullptr, t);
    WaitForSingleObject(t, INFINITE);
    DWORD code = 1;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(0u, code);
    CloseHandle(t);
  }
  EXPECT_EQ(OX_OK, OxCommonUninit());
  EXPECT_EQ(OX_COMMON_NOT_STARTED, OxCommonUninit());
}

}  // namespace
