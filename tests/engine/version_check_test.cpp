// The installed version, read from the product's uninstall entry in the
// 32-bit registry view, against the package's version.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/result_codes.h"
#include "engine/ox_setup_exec.h"
#include "script/ox_setup_info.h"
#include "tests/common/ox_test_env.h"

namespace {

const wchar_t kProductCode[] = L"{3F0B7C62-58D1-4E8A-A1F2-7C9D0E4B2A61}";
const wchar_t kUninstallRoot[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::wstring EntryKey() { return std::wstring(kUninstallRoot) + kProductCode; }

void RemoveEntry(REGSAM view) { RegDeleteKeyExW(HKEY_LOCAL_MACHINE, EntryKey().c_str(), view, 0); }

// The uninstall entry of the test product, in one view, removed from both
// views when the object goes.
class UninstallEntry {
 public:
  UninstallEntry(const wchar_t* displayVersion, REGSAM view) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, EntryKey().c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr,
                        &key, nullptr) == ERROR_SUCCESS) {
      const DWORD bytes = static_cast<DWORD>((wcslen(displayVersion) + 1) * sizeof(wchar_t));
      written_ = RegSetValueExW(key, L"DisplayVersion", 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(displayVersion), bytes) == ERROR_SUCCESS;
      RegCloseKey(key);
    }
  }
  ~UninstallEntry() {
    RemoveEntry(KEY_WOW64_32KEY);
    RemoveEntry(KEY_WOW64_64KEY);
  }
  bool Written() const { return written_; }

 private:
  bool written_ = false;
};

void SetPackage(COxSetupExec* exec, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  exec->SetupInfo().productCode.AssignWide(kProductCode);
  const uint32_t parts[4] = {a, b, c, d};
  for (int i = 0; i < 4; ++i) exec->SetupInfo().version[i] = parts[i];
}

TEST(VersionCheck, NothingInstalled) {
  RemoveEntry(KEY_WOW64_32KEY);
  RemoveEntry(KEY_WOW64_64KEY);
  COxSetupExec exec;
  SetPackage(&exec, 1, 2, 3, 4);
  int32_t comparison = 42;
  EXPECT_FALSE(exec.CheckInstalledVersion(&comparison));
  EXPECT_EQ(42, comparison);
}

TEST(VersionCheck, InstalledAgainstPackage) {
  struct Case {
    const wchar_t* installed;
    uint32_t package[4];
    int32_t comparison;
  };
  const Case cases[] = {
      {L"1.2.3.3", {1, 2, 3, 4}, -1},   {L"1.2.3.4", {1, 2, 3, 4}, 0},
      {L"1.2.3.5", {1, 2, 3, 4}, 1},    {L"2.0.0.0", {1, 9, 9, 9}, 1},
      {L"1, 2, 3, 4", {1, 2, 3, 4}, 0}, {L"1.2.3", {1, 2, 3, 4}, -1},  // does not parse: counts as 0.0.0.0
      {L"1.2.3", {0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    UninstallEntry entry(c.installed, KEY_WOW64_32KEY);
    ASSERT_TRUE(entry.Written());
    COxSetupExec exec;
    SetPackage(&exec, c.package[0], c.package[1], c.package[2], c.package[3]);
    int32_t comparison = 42;
    EXPECT_TRUE(exec.CheckInstalledVersion(&comparison)) << oxtest::Narrow(c.installed);
    EXPECT_EQ(c.comparison, comparison) << oxtest::Narrow(c.installed);
  }
}

TEST(VersionCheck, AnEntryOnlyInThe64BitView) {
  UninstallEntry entry(L"1.2.3.4", KEY_WOW64_64KEY);
  ASSERT_TRUE(entry.Written());
  COxSetupExec exec;
  SetPackage(&exec, 1, 2, 3, 4);
  int32_t comparison = 42;
  // 64-bit Windows keeps a separate 32-bit view, which is the one read; a
  // 32-bit Windows has one view only, so there the entry is seen.
  const bool expected = !oxtest::IsWindows64();
  EXPECT_EQ(expected, exec.CheckInstalledVersion(&comparison));
}

}  // namespace
