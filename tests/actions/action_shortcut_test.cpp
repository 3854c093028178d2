// CreateShortcut through the shell's link object, read back with IShellLinkW.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <shlwapi.h>

#include <string>

#include "core/result_codes.h"
#include "tests/actions/action_test_support.h"
#include "tests/common/ox_test_env.h"

using oxtest::ActionRun;
using oxtest::Element;
using oxtest::ExecuteElement;
using oxtest::Hex;

namespace {

struct Link {
  HRESULT loaded = E_FAIL;
  std::wstring target;
  std::wstring arguments;
  std::wstring workingDirectory;
  std::wstring icon;
  int iconIndex = -1;
  int showCommand = -1;
};

Link ReadLink(const std::wstring& file) {
  Link link;
  IShellLinkW* shellLink = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&shellLink))))
    return link;
  IPersistFile* persist = nullptr;
  if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
    link.loaded = persist->Load(file.c_str(), STGM_READ);
    persist->Release();
  }
  if (SUCCEEDED(link.loaded)) {
    wchar_t text[MAX_PATH] = {};
    shellLink->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
    link.target = text;
    text[0] = 0;
    shellLink->GetArguments(text, MAX_PATH);
    link.arguments = text;
    text[0] = 0;
    shellLink->GetWorkingDirectory(text, MAX_PATH);
    link.workingDirectory = text;
    text[0] = 0;
    shellLink->GetIconLocation(text, MAX_PATH, &link.iconIndex);
    link.icon = text;
    shellLink->GetShowCmd(&link.showCommand);
  }
  shellLink->Release();
  return link;
}

class ShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override { CoUninitialize(); }
};

}  // namespace

TEST_F(ShortcutTest, FolderAndFileName) {
  oxtest::ScratchDir dir(L"oxlnk");
  std::wstring target = dir / L"App\\tool.exe";
  CreateDirectoryW((dir / L"App").c_str(), nullptr);
  ASSERT_TRUE(CopyFileW((oxtest::BinaryDir() + L"ox_actions_probe.exe").c_str(), target.c_str(), FALSE));
  struct Case {
    const wchar_t* root;  // below the scratch folder
    const wchar_t* subDir;
    const wchar_t* name;
    const wchar_t* file;  // the shortcut that must exist
  };
  const Case cases[] = {
      {L"menu1", L"Tool 2.0", L"Tool", L"menu1\\Tool 2.0\\Tool.lnk"},  // a dotted folder is created
      {L"menu2", nullptr, L"Tool.LNK", L"menu2\\Tool.LNK"},            // straight into a missing root
      {L"menu3", L"", L"a.b", L"menu3\\a.b.lnk"},
      {L"menu4\\", L"Sub", L"Tool.lnk", L"menu4\\Sub\\Tool.lnk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(oxtest::Narrow(c.file));
    Element element(L"CreateShortcut");
    element.Attr(L"RootPath", dir / c.root).Attr(L"Name", c.name).Attr(L"Src", target);
    if (c.subDir) element.Attr(L"SubDirName", c.subDir);
    EXPECT_EQ(Hex(ExecuteElement(element)), Hex(OX_OK));
    Link link = ReadLink(dir / c.file);
    EXPECT_EQ(Hex(link.loaded), Hex(S_OK));
    EXPECT_EQ(oxtest::Narrow(oxtest::Lower(link.target)), oxtest::Narrow(oxtest::Lower(target)));
  }
  EXPECT_FALSE(oxtest::FileExists(dir / L"menu2\\Tool.LNK.lnk"));
}

TEST_F(ShortcutTest, PropertiesReadBack) {
  oxtest::ScratchDir dir(L"oxlnk");
  std::wstring target = dir / L"App\\tool.exe";
  std::wstring icons = dir / L"App\\icons.dll";
  CreateDirectoryW((dir / L"App").c_str(), nullptr);
  ASSERT_TRUE(CopyFileW((oxtest::BinaryDir() + L"ox_actions_probe.exe").c_str(), target.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW((oxtest::BinaryDir() + L"ox_actions_com_dll.dll").c_str(), icons.c_str(), FALSE));

  EXPECT_EQ(Hex(ExecuteElement(Element(L"CreateShortcut")
                                   .Attr(L"RootPath", dir / L"desk")
                                   .Attr(L"Name", L"With icon")
                                   .Attr(L"Src", target)
                                   .Attr(L"Icon", icons)
                                   .Attr(L"Index", L"3")
                                   .Attr(L"CmdLine", L"/start \"a b\""))),
            Hex(OX_OK));
  Link link = ReadLink(dir / L"desk\\With icon.lnk");
  ASSERT_EQ(Hex(link.loaded), Hex(S_OK));
  EXPECT_EQ(oxtest::Narrow(oxtest::Lower(link.target)), oxtest::Narrow(oxtest::Lower(target)));
  EXPECT_EQ(oxtest::Narrow(link.arguments), "/start \"a b\"");
  EXPECT_EQ(oxtest::Narrow(oxtest::Lower(link.workingDirectory)),
            oxtest::Narrow(oxtest::Lower(dir / L"App")));
  EXPECT_EQ(oxtest::Narrow(oxtest::Lower(link.icon)), oxtest::Narrow(oxtest::Lower(icons)));
  EXPECT_EQ(link.iconIndex, 3);
  // SW_SHOW (5) is stored; the link format keeps only normal, maximised and
  // minimised, so it reads back as SW_SHOWNORMAL (1) on Windows and Wine alike.
  EXPECT_EQ(link.showCommand, SW_SHOWNORMAL);

  // Without Icon the target's own icon, at the index (0 by default).
  EXPECT_EQ(Hex(ExecuteElement(Element(L"CreateShortcut")
                                   .Attr(L"RootPath", dir / L"desk")
                                   .Attr(L"Name", L"Plain")
                                   .Attr(L"Src", target))),
            Hex(OX_OK));
  link = ReadLink(dir / L"desk\\Plain.lnk");
  ASSERT_EQ(Hex(link.loaded), Hex(S_OK));
  EXPECT_EQ(oxtest::Narrow(oxtest::Lower(link.icon)), oxtest::Narrow(oxtest::Lower(target)));
  EXPECT_EQ(link.iconIndex, 0);
  EXPECT_EQ(link.arguments, L"");
}

TEST_F(ShortcutTest, ATargetNotInstalledYetStillGetsItsShortcut) {
  // A script may make the shortcut before the program's file is copied (or
  // name a program another step installs): the link is saved all the same.
  oxtest::ScratchDir dir(L"oxlnk");
  const std::wstring target = dir / L"later\\tool.exe";
  ASSERT_EQ(Hex(OX_OK), Hex(ExecuteElement(Element(L"CreateShortcut")
                                               .Attr(L"RootPath", dir / L"menu")
                                               .Attr(L"Name", L"Later")
                                               .Attr(L"Src", target)
                                               .Attr(L"CmdLine", L"/x"))));
  Link link = ReadLink(dir / L"menu\\Later.lnk");
  ASSERT_TRUE(SUCCEEDED(link.loaded));
  EXPECT_EQ(oxtest::Lower(target), oxtest::Lower(link.target));
  EXPECT_EQ(L"/x", link.arguments);
}

TEST_F(ShortcutTest, AShortcutThatCannotBeWrittenIsReported) {
  oxtest::ScratchDir dir(L"oxlnk");
  // The folder exists, but a folder holds the shortcut's name: the save fails.
  // (A read-only file would not do: these tests run as root, which Wine lets write it.)
  std::wstring menu = dir / L"menu";
  std::wstring taken = menu + L"\\Tool.lnk";
  CreateDirectoryW(menu.c_str(), nullptr);
  ASSERT_TRUE(CreateDirectoryW(taken.c_str(), nullptr));
  uint32_t result = ExecuteElement(
      Element(L"CreateShortcut").Attr(L"RootPath", menu).Attr(L"Name", L"Tool").Attr(L"Src", L"C:\\x.exe"));
  EXPECT_TRUE(FAILED(static_cast<HRESULT>(result)))
      << "the failing save's HRESULT, not " << oxtest::Narrow(Hex(result));
  EXPECT_TRUE(PathIsDirectoryW(taken.c_str()));

  // A file where the folder should be: nothing can be written below it.
  std::wstring notAFolder = dir / L"occupied";
  ASSERT_TRUE(oxtest::WriteFileBytes(notAFolder, "a file"));
  result = ExecuteElement(Element(L"CreateShortcut")
                              .Attr(L"RootPath", notAFolder)
                              .Attr(L"Name", L"Tool")
                              .Attr(L"Src", L"C:\\x.exe"));
  EXPECT_NE(Hex(result), Hex(OX_OK));
  EXPECT_FALSE(oxtest::FileExists(notAFolder + L"\\Tool.lnk"));
}

TEST_F(ShortcutTest, AttributesAndDescription) {
  struct Case {
    const char* label;
    Element element;
    uint32_t expected;
  };
  const Case cases[] = {
      {"no RootPath", Element(L"CreateShortcut").Attr(L"Name", L"n").Attr(L"Src", L"C:\\x.exe"),
       OX_E_XML_NO_ATTRIBUTE},
      {"empty Name",
       Element(L"CreateShortcut").Attr(L"RootPath", L"C:\\m").Attr(L"Name", L"").Attr(L"Src", L"x"),
       OX_E_INVALID_ARG},
      {"no Src", Element(L"CreateShortcut").Attr(L"RootPath", L"C:\\m").Attr(L"Name", L"n"),
       OX_E_XML_NO_ATTRIBUTE},
      {"short root",
       Element(L"CreateShortcut").Attr(L"RootPath", L"C:").Attr(L"Name", L"n").Attr(L"Src", L"x"),
       OX_E_INVALID_ARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Hex(ExecuteElement(c.element)), Hex(c.expected));
  }

  ActionRun withSub(Element(L"CreateShortcut")
                        .Attr(L"RootPath", L"C:\\Menu")
                        .Attr(L"SubDirName", L"Tool 2.0")
                        .Attr(L"Name", L"Tool")
                        .Attr(L"Src", L"C:\\x.exe"));
  EXPECT_EQ(oxtest::Narrow(withSub.Describe()), "Shortcut C:\\Menu\\Tool 2.0\\Tool");
  ActionRun withoutSub(Element(L"CreateShortcut")
                           .Attr(L"RootPath", L"C:\\Menu")
                           .Attr(L"Name", L"Tool")
                           .Attr(L"Src", L"C:\\x.exe"));
  EXPECT_EQ(oxtest::Narrow(withoutSub.Describe()), "Shortcut C:\\Menu\\\\Tool");
}

namespace {

struct MtaOutcome {
  std::wstring root;
  std::wstring target;
  uint32_t result = 0xFFFFFFFF;
  HRESULT afterwards = E_FAIL;
};

DWORD WINAPI ShortcutOnMtaThread(void* context) {
  MtaOutcome* outcome = static_cast<MtaOutcome*>(context);
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  outcome->result = ExecuteElement(Element(L"CreateShortcut")
                                       .Attr(L"RootPath", outcome->root)
                                       .Attr(L"Name", L"Tool")
                                       .Attr(L"Src", outcome->target));
  // S_FALSE: still initialised, as this thread left it.
  outcome->afterwards = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (SUCCEEDED(outcome->afterwards)) CoUninitialize();
  CoUninitialize();
  return 0;
}

}  // namespace

// A thread that already lives in the multithreaded apartment can still make
// shortcuts, and keeps its own COM reference afterwards.
TEST(ShortcutOnAnMtaThread, IsCreatedAndLeavesTheThreadsComAlone) {
  oxtest::ScratchDir dir(L"oxlnk");
  std::wstring target = dir / L"tool.exe";
  ASSERT_TRUE(CopyFileW((oxtest::BinaryDir() + L"ox_actions_probe.exe").c_str(), target.c_str(), FALSE));
  MtaOutcome outcome;
  outcome.root = dir / L"mta";
  outcome.target = target;
  HANDLE thread = CreateThread(nullptr, 0, ShortcutOnMtaThread, &outcome, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(Hex(outcome.result), Hex(OX_OK));
  EXPECT_EQ(Hex(outcome.afterwards), Hex(S_FALSE));
  EXPECT_TRUE(oxtest::FileExists(dir / L"mta\\Tool.lnk"));
}
