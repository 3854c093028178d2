// The File action against the real file system: single files, trees, version
// comparison, registration, a running destination and the os filter.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/result_codes.h"
#include "tests/actions/action_test_support.h"
#include "tests/common/ox_test_env.h"

using oxtest::ActionRun;
using oxtest::Element;
using oxtest::ExecuteElement;
using oxtest::Hex;

namespace {

std::string Bytes(const std::wstring& path) {
  std::string bytes;
  if (!oxtest::ReadFileBytes(path, &bytes)) return "<missing>";
  return bytes;
}

Element FileElement(const std::wstring& source, const std::wstring& destination) {
  return std::move(Element(L"File").Attr(L"Src", source).Attr(L"Dest", destination));
}

std::wstring Helper(const wchar_t* name) { return oxtest::BinaryDir() + name; }

// A source tree: a.txt, sub\b.txt and a folder named like a file, lib.d\c.txt.
void MakeTree(const std::wstring& root) {
  CreateDirectoryW(root.c_str(), nullptr);
  CreateDirectoryW((root + L"\\sub").c_str(), nullptr);
  CreateDirectoryW((root + L"\\lib.d").c_str(), nullptr);
  oxtest::WriteFileBytes(root + L"\\a.txt", "alpha");
  oxtest::WriteFileBytes(root + L"\\sub\\b.txt", "beta");
  oxtest::WriteFileBytes(root + L"\\lib.d\\c.txt", "gamma");
}

}  // namespace

TEST(FileAction, SingleFileCreatesTheWholeDestinationFolder) {
  oxtest::ScratchDir dir(L"oxfile");
  std::wstring source = dir / L"payload.bin";
  ASSERT_TRUE(oxtest::WriteFileBytes(source, "payload"));
  CreateDirectoryW((dir / L"exists").c_str(), nullptr);
  const wchar_t* destinations[] = {
      L"new\\deeper\\x.dll",
      L"Tool 2.0\\bin\\x.dll",  // a dotted folder is a folder, not a file name
      L"Tool 2.0\\LICENSE",     // an extensionless file under a dotted folder
      L"exists\\plain.txt",
      L"\u5b89\u88c5\\\u6587\u4ef6.dll",  // outside the ANSI code page: the UTF-16 path is used
  };
  for (const wchar_t* destination : destinations) {
    SCOPED_TRACE(oxtest::Narrow(destination));
    ActionRun run(FileElement(source, dir / destination));
    ASSERT_TRUE(run.Made());
    EXPECT_EQ(Hex(run.Execute()), Hex(OX_OK));
    EXPECT_EQ(Bytes(dir / destination), "payload");
    EXPECT_FALSE(run.Setup().rebootRequired);
  }
}

TEST(FileAction, TreeCopyLandsInTheDestinationFolder) {
  oxtest::ScratchDir dir(L"oxfile");
  std::wstring source = dir / L"src";
  MakeTree(source);
  struct Case {
    const wchar_t* sourceSuffix;
    const wchar_t* destination;  // below the scratch folder, as written
    const wchar_t* landsIn;      // where the content must be
  };
  const Case cases[] = {
      {L"\\*", L"tree\\*", L"tree\\"},
      {L"\\*", L"Tool 2.0\\*", L"Tool 2.0\\"},
      {L"\\*", L"deep\\er\\Lib 1.5\\*", L"deep\\er\\Lib 1.5\\"},
      {L"\\", L"slash\\", L"slash\\"},
      {L"\\*", L"App", L"App\\"},  // without the star the folder keeps its last character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(oxtest::Narrow(c.destination));
    EXPECT_EQ(Hex(ExecuteElement(FileElement(source + c.sourceSuffix, dir / c.destination))), Hex(OX_OK));
    std::wstring target = dir / c.landsIn;
    EXPECT_EQ(Bytes(target + L"a.txt"), "alpha");
    EXPECT_EQ(Bytes(target + L"sub\\b.txt"), "beta");
    EXPECT_EQ(Bytes(target + L"lib.d\\c.txt"), "gamma");
    EXPECT_FALSE(oxtest::FileExists(target + L"src")) << "the source folder itself is not recreated";
  }
  EXPECT_FALSE(oxtest::FileExists(dir / L"Ap"));
}

TEST(FileAction, TreeCopyOfAMissingSourceFails) {
  oxtest::ScratchDir dir(L"oxfile");
  EXPECT_EQ(Hex(ExecuteElement(FileElement(dir / L"nothing\\*", dir / L"out\\*"))),
            Hex(ERROR_FILE_NOT_FOUND));
}

TEST(FileAction, CompareVersionsKeepsOnlyANewerInstalledFile) {
  oxtest::ScratchDir dir(L"oxfile");
  const std::wstring low = Helper(L"ox_actions_ver_low.dll");    // 1.0.0.5
  const std::wstring high = Helper(L"ox_actions_ver_high.dll");  // 1.0.0.6
  std::string highBytes = Bytes(high), lowBytes = Bytes(low);
  ASSERT_NE(highBytes, "<missing>");
  ASSERT_NE(lowBytes, "<missing>");
  // The same version with other bytes: an overlay after the image.
  std::string highPatched = highBytes + "installed copy";
  struct Case {
    const char* label;
    std::string installed;
    std::wstring source;
    const wchar_t* cmpVer;  // null: attribute absent
    std::string expected;
  };
  const Case cases[] = {
      {"lower source kept out", highBytes, low, L"true", highBytes},
      {"lower source, CmpVer in capitals", highBytes, low, L"TRUE", highBytes},
      {"equal version replaced", highPatched, high, L"true", highBytes},
      {"higher source replaces", lowBytes, high, L"true", highBytes},
      {"no comparison by default", highBytes, low, nullptr, lowBytes},
      {"CmpVer yes is false", highBytes, low, L"yes", lowBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::wstring destination = dir / L"installed.dll";
    ASSERT_TRUE(oxtest::WriteFileBytes(destination, c.installed));
    Element element = FileElement(c.source, destination);
    if (c.cmpVer) element.Attr(L"CmpVer", c.cmpVer);
    EXPECT_EQ(Hex(ExecuteElement(element)), Hex(OX_OK));
    EXPECT_TRUE(Bytes(destination) == c.expected);
  }
}

TEST(FileAction, RegisterRunsTheServerOfTheCopiedFile) {
  oxtest::ScratchDir dir(L"oxfile");
  // An EXE registers itself with /regserver.
  std::wstring exe = dir / L"reg\\server copy.exe";
  EXPECT_EQ(Hex(ExecuteElement(FileElement(Helper(L"ox_actions_probe.exe"), exe).Attr(L"Register", L"true"))),
            Hex(OX_OK));
  EXPECT_EQ(Bytes(exe + L".registered"), "regserver\n");

  // A DLL goes to the system's regsvr32: the 32-bit one on 64-bit Windows.
  std::wstring dll = dir / L"reg\\server copy.dll";
  EXPECT_EQ(
      Hex(ExecuteElement(FileElement(Helper(L"ox_actions_com_dll.dll"), dll).Attr(L"Register", L"True"))),
      Hex(OX_OK));
  std::string host = Bytes(dll + L".registered");
  ASSERT_NE(host, "<missing>") << "DllRegisterServer of the copy did not run";
  std::wstring hostPath(reinterpret_cast<const wchar_t*>(host.data()), host.size() / sizeof(wchar_t));
  std::wstring expected = oxtest::Lower(oxtest::WindowsDir()) +
                          (oxtest::IsWindows64() ? L"\\syswow64\\regsvr32.exe" : L"\\system32\\regsvr32.exe");
  EXPECT_EQ(oxtest::Narrow(oxtest::Lower(hostPath)), oxtest::Narrow(expected));

  // Without the flag nothing registers.
  std::wstring plain = dir / L"reg\\plain.dll";
  EXPECT_EQ(
      Hex(ExecuteElement(FileElement(Helper(L"ox_actions_com_dll.dll"), plain).Attr(L"Register", L"1"))),
      Hex(OX_OK));
  EXPECT_FALSE(oxtest::FileExists(plain + L".registered"));
}

TEST(FileAction, RunningDestinationIsEndedWhileASameNamedCopyElsewhereRuns) {
  oxtest::ScratchDir dir(L"oxfile");
  std::wstring name = oxtest::UniqueName(L"oxtool") + L".exe";
  CreateDirectoryW((dir / L"installed").c_str(), nullptr);
  CreateDirectoryW((dir / L"elsewhere").c_str(), nullptr);
  std::wstring installed = dir / L"installed\\" + name;
  std::wstring elsewhere = dir / L"elsewhere\\" + name;
  ASSERT_TRUE(CopyFileW(Helper(L"ox_actions_probe.exe").c_str(), installed.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(Helper(L"ox_actions_probe.exe").c_str(), elsewhere.c_str(), FALSE));
  oxtest::ChildProcess target(L"\"" + installed + L"\" sleep");
  oxtest::ChildProcess bystander(L"\"" + elsewhere + L"\" sleep");
  ASSERT_TRUE(target.Started());
  ASSERT_TRUE(bystander.Started());
  // The new bytes: any file will do.
  std::wstring source = dir / L"new.bin";
  ASSERT_TRUE(oxtest::WriteFileBytes(source, "new version"));

  EXPECT_EQ(Hex(ExecuteElement(FileElement(source, installed))), Hex(OX_OK));
  EXPECT_TRUE(target.WaitExit(10000)) << "the process running the destination was not ended";
  EXPECT_EQ(Bytes(installed), "new version");
  EXPECT_FALSE(bystander.WaitExit(0)) << "a copy in another folder was ended";
}

TEST(FileAction, LockedDestinationIsLeftForTheRestart) {
  oxtest::ScratchDir dir(L"oxfile");
  std::wstring destination = dir / L"locked.dat";
  std::wstring source = dir / L"new.dat";
  ASSERT_TRUE(oxtest::WriteFileBytes(destination, "old"));
  ASSERT_TRUE(oxtest::WriteFileBytes(source, "new"));
  std::wstring eventName = oxtest::UniqueName(L"oxfile_locked");
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
  oxtest::ChildProcess holder(L"\"" + Helper(L"ox_actions_probe.exe") + L"\" hold \"" + destination + L"\" " +
                              eventName);
  ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
  CloseHandle(ready);

  bool rebootRequired = false;
  EXPECT_EQ(Hex(ExecuteElement(FileElement(source, destination), &rebootRequired)), Hex(OX_OK));
  EXPECT_TRUE(rebootRequired) << "the setup record must ask for the restart";

  // The same through a tree copy into the folder that holds the locked file.
  std::wstring tree = dir / L"tree";
  CreateDirectoryW(tree.c_str(), nullptr);
  ASSERT_TRUE(oxtest::WriteFileBytes(tree + L"\\locked.dat", "newer"));
  rebootRequired = false;
  EXPECT_EQ(Hex(ExecuteElement(FileElement(tree + L"\\*", dir.Path() + L"*"), &rebootRequired)), Hex(OX_OK));
  EXPECT_TRUE(rebootRequired) << "a tree copy must ask for the restart too";
}

TEST(FileAction, AttributeAndPathFailures) {
  oxtest::ScratchDir dir(L"oxfile");
  std::wstring source = dir / L"payload.bin";
  ASSERT_TRUE(oxtest::WriteFileBytes(source, "payload"));
  CreateDirectoryW((dir / L"folder").c_str(), nullptr);
  std::wstring rootFile = L"C:\\" + oxtest::UniqueName(L"oxfile_root") + L".dll";
  struct Case {
    const char* label;
    Element element;
    uint32_t expected;
  };
  const Case cases[] = {
      {"no Src", std::move(Element(L"File").Attr(L"Dest", dir / L"x")), OX_E_XML_NO_ATTRIBUTE},
      {"no Dest", std::move(Element(L"File").Attr(L"Src", source)), OX_E_XML_NO_ATTRIBUTE},
      {"empty Src", FileElement(L"", dir / L"x"), OX_E_INVALID_ARG},
      {"empty Dest", FileElement(source, L""), OX_E_INVALID_ARG},
      {"missing source file", FileElement(dir / L"missing.bin", dir / L"x.bin"), ERROR_FILE_NOT_FOUND},
      {"source is a folder", FileElement(dir / L"folder", dir / L"x.bin"), OX_E_INVALID_ARG},
      {"file in a drive root", FileElement(source, rootFile), OX_E_INVALID_ARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Hex(ExecuteElement(c.element)), Hex(c.expected));
  }
  EXPECT_FALSE(oxtest::FileExists(rootFile));
  DeleteFileW(rootFile.c_str());
}

TEST(FileAction, DescriptionNotesFollowTheTemplateWithoutBlanks) {
  struct Case {
    const wchar_t* reg;
    const wchar_t* cmp;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, L"Copy C:\\pkg\\a.dll to D:\\App\\a.dll"},
      {L"true", nullptr, L"Copy C:\\pkg\\a.dll to D:\\App\\a.dllRegister=\"True\""},
      {nullptr, L"TRUE", L"Copy C:\\pkg\\a.dll to D:\\App\\a.dllCmpVer=\"True\""},
      {L"True", L"true", L"Copy C:\\pkg\\a.dll to D:\\App\\a.dllRegister=\"True\"CmpVer=\"True\""},
      {L"yes", L"1", L"Copy C:\\pkg\\a.dll to D:\\App\\a.dll"},
  };
  for (const Case& c : cases) {
    Element element = FileElement(L"C:\\pkg\\a.dll", L"D:\\App\\a.dll");
    if (c.reg) element.Attr(L"Register", c.reg);
    if (c.cmp) element.Attr(L"CmpVer", c.cmp);
    ActionRun run(element);
    EXPECT_EQ(oxtest::Narrow(run.Describe()), oxtest::Narrow(c.expected));
  }
}

// The file actions see the native system folder on 64-bit Windows, for their
// lifetime only; StartProcess leaves redirection alone.
TEST(FileAction, SystemFolderDestinationIsTheNativeOne) {
  std::wstring name = oxtest::UniqueName(L"oxfile_sys") + L".dll";
  std::wstring system32 = oxtest::WindowsDir() + L"\\System32\\" + name;
  std::wstring sysWow64 = oxtest::WindowsDir() + L"\\SysWOW64\\" + name;
  oxtest::ScratchDir dir(L"oxfile");
  std::wstring source = dir / L"payload.bin";
  ASSERT_TRUE(oxtest::WriteFileBytes(source, "native"));
  bool is64 = oxtest::IsWindows64();

  EXPECT_EQ(Hex(ExecuteElement(FileElement(source, system32))), Hex(OX_OK));
  if (is64) {
    // Seen with redirection on, System32 is SysWOW64: the copy is not there.
    EXPECT_FALSE(oxtest::FileExists(system32)) << "redirection stayed off after the action";
    EXPECT_FALSE(oxtest::FileExists(sysWow64));
    {
      ActionRun start(Element(L"StartProcess").Attr(L"Src", L"x.exe"));
      EXPECT_FALSE(oxtest::FileExists(system32)) << "StartProcess switched redirection off";
    }
    PVOID old = nullptr;
    ASSERT_TRUE(Wow64DisableWow64FsRedirection(&old));
    bool native = oxtest::FileExists(system32);
    Wow64RevertWow64FsRedirection(old);
    EXPECT_TRUE(native) << "the copy did not reach the native System32";
  } else {
    EXPECT_TRUE(oxtest::FileExists(system32));
  }

  bool rebootRequired = false;
  EXPECT_EQ(Hex(ExecuteElement(Element(L"DelFile").Attr(L"Src", system32), &rebootRequired)), Hex(OX_OK));
  EXPECT_FALSE(rebootRequired);
  PVOID old = nullptr;
  bool off = is64 && Wow64DisableWow64FsRedirection(&old);
  EXPECT_FALSE(oxtest::FileExists(system32)) << "DelFile did not remove the native file";
  DeleteFileW(system32.c_str());
  if (off) Wow64RevertWow64FsRedirection(old);
}

TEST(FileAction, RefusesATreeCopyOfARootASystemFolderOrAFolderHoldingItsDestination) {
  oxtest::ScratchDir dir(L"oxcopy");
  const std::wstring product = dir / L"product";
  CreateDirectoryW(product.c_str(), nullptr);
  ASSERT_TRUE(oxtest::WriteFileBytes(product + L"\\a.txt", "a"));
  const std::wstring windows = oxtest::WindowsDir();
  struct Case {
    const char* label;
    std::wstring source;
    std::wstring destination;
  };
  const Case cases[] = {
      {"drive root from an empty variable", L"\\*", dir / L"out1\\*"},
      {"the drive itself", windows.substr(0, 2) + L"\\*", dir / L"out2\\*"},
      {"a prefix form of the drive", L"\\\\.\\" + windows.substr(0, 2) + L"\\*", dir / L"out3\\*"},
      {"the Windows folder", windows + L"\\Fonts\\*", dir / L"out4\\*"},
      {"a folder holding its destination", product + L"\\*", product + L"\\copy\\*"},
      {"a folder onto itself", product + L"\\*", product + L"\\*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Element element = Element(L"File").Attr(L"Src", c.source).Attr(L"Dest", c.destination);
    EXPECT_EQ(Hex(ExecuteElement(element)), Hex(OX_E_INVALID_ARG));
  }
  for (const wchar_t* made : {L"out1", L"out2", L"out3", L"out4"})
    EXPECT_FALSE(oxtest::FileExists(dir / made)) << "a refused copy makes no destination";
  EXPECT_FALSE(oxtest::FileExists(product + L"\\copy"));
  // The product's own tree copies as before.
  EXPECT_EQ(Hex(ExecuteElement(
                Element(L"File").Attr(L"Src", product + L"\\*").Attr(L"Dest", dir / L"elsewhere\\*"))),
            Hex(OX_OK));
  EXPECT_TRUE(oxtest::FileExists(dir / L"elsewhere\\a.txt"));
}
