// The engine reading its own package resource after oxpack embedded it: the
// probe installer, built from tests/fixtures/package/tree by the native
// packer at build time, is loaded as a module and run for real.
#include <gtest/gtest.h>

#include <windows.h>

#include "package/ox_mem_extract_files.h"
#include "package/ox_package.h"
#include "support/ox_common.h"
#include "tests/common/ox_test_env.h"

namespace {

const wchar_t* const kTreeFiles[] = {L"readme.txt", L"PackageFiles\\LICENSE",
                                     L"PackageFiles\\SetupScript.xml", L"PackageFiles\\bin\\data.bin"};

std::wstring Installer() { return oxtest::BinaryDir() + L"probe_setup.exe"; }

}  // namespace

TEST(PackageResource, MissingOutPointersOrResourceFail) {
  uint8_t* buffer = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(LoadPackageResource(nullptr, &length), OX_E_INVALID_ARG);
  EXPECT_EQ(LoadPackageResource(&buffer, nullptr), OX_E_INVALID_ARG);
  // The test program itself carries no package.
  EXPECT_EQ(LoadPackageResource(&buffer, &length), OX_E_NOT_FOUND);
  EXPECT_EQ(buffer, nullptr);
}

TEST(PackageResource, TheEmbeddedPackageListsTheTree) {
  HMODULE module = LoadLibraryExW(Installer().c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr) << GetLastError();
  uint8_t* buffer = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(LoadPackageResource(&buffer, &length, module), OX_OK);
  FreeLibrary(module);  // the copy outlives the module
  CMemExtractFiles extractor;
  extractor.SetContainer(buffer, length);
  CFileInfoList list;
  ASSERT_TRUE(extractor.ListFiles(&list));
  std::vector<std::wstring> paths;
  for (const CFileInfo& info : list) paths.push_back(OxWideFromPackageText(info.path));
  // Stored in name order ignoring case, listed from the last stored.
  const std::vector<std::wstring> expected = {L"readme.txt", L"\\PackageFiles\\SetupScript.xml",
                                              L"\\PackageFiles\\LICENSE", L"\\PackageFiles\\bin\\data.bin"};
  EXPECT_EQ(paths, expected);
  OxFree(&buffer);
}

TEST(PackageResource, TheInstallerExtractsItsOwnPackage) {
  oxtest::ScratchDir dir;
  // The backslash before the closing quote is doubled, or it would escape it.
  ASSERT_EQ(oxtest::RunAndWait(L"\"" + Installer() + L"\" \"" + dir.Path() + L"\\\""), 0u);
  for (const wchar_t* file : kTreeFiles) {
    std::string expected, written;
    ASSERT_TRUE(oxtest::ReadFileBytes(oxtest::FixturePath((std::wstring(L"package\\tree\\") + file).c_str()),
                                      &expected));
    ASSERT_TRUE(oxtest::ReadFileBytes(dir / file, &written)) << oxtest::Narrow(file);
    EXPECT_EQ(written, expected) << oxtest::Narrow(file);
  }
}
