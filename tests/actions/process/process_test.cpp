// Starting and ending processes, registering servers: real processes of our
// own under Wine.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <string>

#include "actions/process/ox_process.h"
#include "tests/actions/fs/helpers_test_support.h"

using helperstest::RunningCopy;

namespace {

std::string Contents(const std::wstring& path) {
  std::string bytes;
  if (!oxtest::ReadFileBytes(path, &bytes)) return "<missing>";
  return bytes;
}

std::wstring WideContents(const std::wstring& path) {
  std::string bytes = Contents(path);
  return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
}

std::wstring OwnName() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring text = path;
  return text.substr(text.find_last_of(L'\\') + 1);
}

TEST(KillProcessesByImage, AFullPathEndsOnlyThatFileAndABareNameEveryCopy) {
  oxtest::ScratchDir dir(L"oxkill");
  CreateDirectoryW((dir / L"one").c_str(), nullptr);
  CreateDirectoryW((dir / L"two").c_str(), nullptr);
  RunningCopy first(dir / L"one\\oxtesttool.exe");
  RunningCopy second(dir / L"two\\oxtesttool.exe");
  ASSERT_TRUE(first.Running());
  ASSERT_TRUE(second.Running());

  // A DLL of that name is no process.
  EXPECT_EQ(OxKillProcessesByImage(L"oxtesttool.dll"), OX_OK);
  EXPECT_TRUE(first.Running());
  EXPECT_TRUE(second.Running());

  std::wstring firstPath = dir / L"ONE\\OxTestTool.EXE";
  EXPECT_EQ(OxKillProcessesByImage(firstPath.c_str()), OX_OK);
  EXPECT_TRUE(first.Ended(5000));
  EXPECT_TRUE(second.Running()) << "a full path names one file only";

  RunningCopy third(dir / L"one\\oxtesttool.exe");
  ASSERT_TRUE(third.Running());
  EXPECT_EQ(OxKillProcessesByImage(L"OXTESTTOOL.exe"), OX_OK);
  EXPECT_TRUE(second.Ended(5000));
  EXPECT_TRUE(third.Ended(5000));
}

TEST(KillProcessesByImage, NeverEndsTheEngineItselfAndRefusesAnEmptyName) {
  EXPECT_EQ(OxKillProcessesByImage(OwnName().c_str()), OX_OK);
  EXPECT_EQ(OxKillProcessesByImage(L""), OX_E_INVALID_ARG);
  EXPECT_EQ(OxKillProcessesByImage(nullptr), OX_E_INVALID_ARG);
  SUCCEED() << "still running";
}

// The 64-bit prefix's own 64-bit program. Wine answers 998 to
// GetModuleFileNameExW for it from a 32-bit process (Windows answers 299),
// so its path comes from QueryFullProcessImageNameW.
TEST(KillProcessesByImage, Ends64BitProcessesByNameAndByPath) {
  if (!oxtest::IsWindows64()) GTEST_SKIP() << "a 32-bit system runs no 64-bit processes";
  wchar_t windows[MAX_PATH] = {};
  GetSystemWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring notepad = std::wstring(windows) + L"\\notepad.exe";
  for (const std::wstring& image : {notepad, std::wstring(L"notepad.exe")}) {
    oxtest::ChildProcess child(L"\"" + notepad + L"\"");
    ASSERT_TRUE(child.Started());
    WaitForInputIdle(child.Handle(), 5000);
    BOOL wow64 = TRUE;
    IsWow64Process(child.Handle(), &wow64);
    ASSERT_FALSE(wow64) << "the test needs a 64-bit process";
    EXPECT_EQ(OxKillProcessesByImage(image.c_str()), OX_OK);
    EXPECT_TRUE(child.WaitExit(5000)) << oxtest::Narrow(image);
  }
}

TEST(KillProcessById, EndsARunningProcessAndReportsAMissingOne) {
  oxtest::ScratchDir dir(L"oxkillid");
  RunningCopy windowed(dir / L"windowed.exe", true);
  RunningCopy plain(dir / L"plain.exe");
  ASSERT_TRUE(windowed.Running());
  ASSERT_TRUE(plain.Running());

  HWND window = OxFindProcessWindow(windowed.Pid());
  ASSERT_NE(window, nullptr);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  EXPECT_EQ(owner, windowed.Pid());
  EXPECT_EQ(OxFindProcessWindow(plain.Pid()), nullptr);

  EXPECT_TRUE(OxKillProcessById(windowed.Pid()));
  EXPECT_TRUE(windowed.Ended(5000));
  EXPECT_TRUE(OxKillProcessById(plain.Pid()));
  EXPECT_TRUE(plain.Ended(5000));
  // An id that names no process cannot be opened.
  EXPECT_FALSE(OxKillProcessById(0xFFFFFFF0u));
}

TEST(EnableDebugPrivilege, IsGranted) {
  // Wine runs every program as an elevated administrator.
  EXPECT_TRUE(OxEnableDebugPrivilege());
}

bool ProcessRunsImage(const std::wstring& path) {
  DWORD ids[1024];
  DWORD bytes = 0;
  if (!EnumProcesses(ids, sizeof ids, &bytes)) return false;
  for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, ids[i]);
    if (!process) continue;
    wchar_t image[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    bool same = QueryFullProcessImageNameW(process, 0, image, &size) &&
                helperstest::SameTextIgnoringCase(image, path);
    CloseHandle(process);
    if (same) return true;
  }
  return false;
}

TEST(RunProgram, StartsWithAndWithoutWaiting) {
  oxtest::ScratchDir dir(L"oxrun");
  std::wstring server = dir / L"my server.exe";
  ASSERT_TRUE(CopyFileW((oxtest::BinaryDir() + L"helper_com_server.exe").c_str(), server.c_str(), FALSE));
  EXPECT_EQ(OxRunProgram(server.c_str(), L"first second", true, INFINITE), OX_OK);
  EXPECT_EQ(WideContents(server + L".registered"), L"first second") << "it ran to its end before the answer";

  std::wstring sleeper = dir / L"no wait.exe";
  ASSERT_TRUE(CopyFileW((oxtest::BinaryDir() + L"helper_sleeper.exe").c_str(), sleeper.c_str(), FALSE));
  EXPECT_EQ(OxRunProgram(sleeper.c_str(), nullptr, true, 0), OX_OK);
  EXPECT_TRUE(ProcessRunsImage(sleeper)) << "still running after the answer";
  OxKillProcessesByImage(sleeper.c_str());

  EXPECT_EQ(OxRunProgram((dir / L"missing.exe").c_str(), L"", true, INFINITE),
            static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
}

TEST(RegisterServer, AnExeRegistersItselfAndADllGoesToTheMatchingRegsvr32) {
  oxtest::ScratchDir dir(L"oxreg server");
  std::wstring exe = dir / L"my server.exe";
  std::wstring dll = dir / L"my library.dll";
  ASSERT_TRUE(CopyFileW((oxtest::BinaryDir() + L"helper_com_server.exe").c_str(), exe.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW((oxtest::BinaryDir() + L"helper_com_dll.dll").c_str(), dll.c_str(), FALSE));

  EXPECT_EQ(OxRegisterServer(exe.c_str()), OX_OK);
  EXPECT_EQ(WideContents(exe + L".registered"), L"/regserver");

  EXPECT_EQ(OxRegisterServer(dll.c_str()), OX_OK);
  std::wstring host = WideContents(dll + L".registered");
  // A 32-bit library needs the 32-bit regsvr32: SysWow64 on a 64-bit system.
  const wchar_t* expected = oxtest::IsWindows64() ? L"\\syswow64\\regsvr32.exe" : L"\\system32\\regsvr32.exe";
  EXPECT_TRUE(helperstest::ContainsIgnoringCase(host, expected)) << oxtest::Narrow(host);

  // A registration that fails inside regsvr32 is not reported.
  EXPECT_EQ(OxRegisterServer((dir / L"missing.dll").c_str()), OX_OK);
  EXPECT_EQ(OxRegisterServer(L""), OX_E_INVALID_ARG);
  EXPECT_EQ(OxRegisterServer(nullptr), OX_E_INVALID_ARG);
}

}  // namespace
