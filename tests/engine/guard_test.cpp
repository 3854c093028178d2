// The single-instance guard across processes.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/result_codes.h"
#include "engine/ox_setup_exec.h"
#include "script/ox_setup_info.h"
#include "tests/common/ox_test_env.h"
#include "tests/engine/fresh_code.h"

namespace {

const DWORD kTaken = 10, kRefused = 20;

std::wstring Probe(const std::wstring& arguments) {
  return L"\"" + oxtest::BinaryDir() + L"guard_probe.exe\" " + arguments;
}

using enginetest::FreshCode;

TEST(InstanceGuard, ASecondProcessForTheSameProductIsRefused) {
  const std::wstring code = FreshCode();
  COxSetupExec first;
  first.SetupInfo().productCode.AssignWide(code.c_str());
  ASSERT_EQ(OX_OK, first.AcquireInstanceGuard());

  EXPECT_EQ(kRefused, oxtest::RunAndWait(Probe(code)));
  EXPECT_EQ(kTaken, oxtest::RunAndWait(Probe(FreshCode()))) << "another product is not refused";

  first.ReleaseRunResources();
  EXPECT_EQ(kTaken, oxtest::RunAndWait(Probe(code))) << "the guard goes with the clean-up";
}

TEST(InstanceGuard, ARefusedInstanceEndsWithTheInstanceCode) {
  const std::wstring code = FreshCode();
  COxSetupExec first;
  first.SetupInfo().productCode.AssignWide(code.c_str());
  ASSERT_EQ(OX_OK, first.AcquireInstanceGuard());
  COxSetupExec second;
  second.SetupInfo().productCode.AssignWide(code.c_str());
  EXPECT_NE(OX_OK, second.AcquireInstanceGuard());
  EXPECT_EQ(OX_EXIT_ANOTHER_INSTANCE, second.ExitStatus());
}

TEST(InstanceGuard, OfProcessesStartedTogetherExactlyOneRuns) {
  const std::wstring code = FreshCode();
  const std::wstring startName = L"oxguard-start-" + code;
  const std::wstring releaseName = L"oxguard-release-" + code;
  HANDLE start = CreateEventW(nullptr, TRUE, FALSE, startName.c_str());
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str());
  ASSERT_TRUE(start && release);

  const int kProbes = 4;
  std::vector<std::unique_ptr<oxtest::ChildProcess>> probes;
  for (int i = 0; i < kProbes; ++i) {
    probes.emplace_back(new oxtest::ChildProcess(Probe(code + L" " + startName + L" " + releaseName)));
    ASSERT_TRUE(probes.back()->Started());
  }
  SetEvent(start);
  // The losers end at once; the winner holds the guard until released.
  std::vector<bool> ended(kProbes, false);
  int endedCount = 0, refused = 0;
  for (int round = 0; round < 600 && endedCount < kProbes - 1; ++round) {
    for (int i = 0; i < kProbes; ++i) {
      DWORD code = 0;
      if (!ended[i] && probes[i]->WaitExit(0, &code)) {
        ended[i] = true;
        ++endedCount;
        if (code == kRefused) ++refused;
      }
    }
    if (endedCount < kProbes - 1) Sleep(50);
  }
  EXPECT_EQ(kProbes - 1, refused);
  SetEvent(release);
  int taken = 0;
  for (int i = 0; i < kProbes; ++i) {
    DWORD code = 0;
    if (!ended[i] && probes[i]->WaitExit(30000, &code) && code == kTaken) ++taken;
  }
  EXPECT_EQ(1, taken);
  CloseHandle(start);
  CloseHandle(release);
}

}  // namespace
