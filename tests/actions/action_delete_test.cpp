// DelFile and DelDir against the real file system: missing paths, files in
// use, the empty-folder rule and the folders no script may remove.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "actions/fs/ox_fs.h"
#include "core/result_codes.h"
#include "tests/actions/action_test_support.h"
#include "tests/common/ox_test_env.h"

using oxtest::ActionRun;
using oxtest::Element;
using oxtest::ExecuteElement;
using oxtest::Hex;

namespace {

Element DelFile(const std::wstring& path) { return Element(L"DelFile").Attr(L"Src", path); }
Element DelDir(const std::wstring& path) { return Element(L"DelDir").Attr(L"Src", path); }

void MakeFilledFolder(const std::wstring& folder) {
  CreateDirectoryW(folder.c_str(), nullptr);
  CreateDirectoryW((folder + L"\\sub").c_str(), nullptr);
  oxtest::WriteFileBytes(folder + L"\\a.txt", "a");
  oxtest::WriteFileBytes(folder + L"\\sub\\b.txt", "b");
}

// The restart operations the platform keeps, as one lower-case text.
std::wstring PendingRenames() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_READ,
                    &key) != ERROR_SUCCESS)
    return L"";
  DWORD size = 0;
  std::wstring text;
  if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) ==
          ERROR_SUCCESS &&
      size > 0) {
    text.resize(size / sizeof(wchar_t) + 1);
    RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr, reinterpret_cast<BYTE*>(&text[0]),
                     &size);
    for (wchar_t& c : text) c = c ? c : L'|';
  }
  RegCloseKey(key);
  return oxtest::Lower(text);
}

}  // namespace

TEST(DelFileAction, RemovesAFileAndAcceptsAMissingOne) {
  oxtest::ScratchDir dir(L"oxdel");
  std::wstring file = dir / L"old.dll";
  ASSERT_TRUE(oxtest::WriteFileBytes(file, "old"));
  bool rebootRequired = true;  // the call must write false
  EXPECT_EQ(Hex(ExecuteElement(DelFile(file), &rebootRequired)), Hex(OX_OK));
  EXPECT_FALSE(oxtest::FileExists(file));
  EXPECT_FALSE(rebootRequired);
  EXPECT_EQ(Hex(ExecuteElement(DelFile(file), &rebootRequired)), Hex(OX_OK))
      << "a missing file is not a failure";
  EXPECT_FALSE(rebootRequired);
}

TEST(DelFileAction, RefusesFoldersAndShortPaths) {
  oxtest::ScratchDir dir(L"oxdel");
  CreateDirectoryW((dir / L"folder").c_str(), nullptr);
  struct Case {
    const char* label;
    Element element;
    uint32_t expected;
  };
  const Case cases[] = {
      {"folder", DelFile(dir / L"folder"), OX_E_INVALID_ARG},
      {"drive root", DelFile(L"C:\\"), OX_E_INVALID_ARG},
      {"empty Src", DelFile(L""), OX_E_INVALID_ARG},
      {"no Src", Element(L"DelFile"), OX_E_XML_NO_ATTRIBUTE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Hex(ExecuteElement(c.element)), Hex(c.expected));
  }
  EXPECT_TRUE(oxtest::FileExists(dir / L"folder"));
}

TEST(DelFileAction, ALoadedDllIsMovedAsideAndTheRestartRequested) {
  oxtest::ScratchDir dir(L"oxdel");
  std::wstring dll = dir / L"in use.dll";
  ASSERT_TRUE(CopyFileW((oxtest::BinaryDir() + L"ox_actions_com_dll.dll").c_str(), dll.c_str(), FALSE));
  std::wstring eventName = oxtest::UniqueName(L"oxdel_loaded");
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
  oxtest::ChildProcess holder(L"\"" + oxtest::BinaryDir() + L"ox_actions_probe.exe\" load \"" + dll + L"\" " +
                              eventName);
  ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0) << "the holder did not load the DLL";
  CloseHandle(ready);
  // As on Windows, a mapped image cannot be deleted in place.
  ASSERT_FALSE(DeleteFileW(dll.c_str()));

  bool rebootRequired = false;
  EXPECT_EQ(Hex(ExecuteElement(DelFile(dll), &rebootRequired)), Hex(OX_OK));
  EXPECT_FALSE(oxtest::FileExists(dll)) << "the DLL was not moved out of the way";
  EXPECT_TRUE(rebootRequired);
}

// The os filter (and DelDir's lack of one) is in action_os_filter_test.cpp
// with the other kinds'.
TEST(DelFileAction, Description) {
  struct Case {
    const wchar_t* unregister;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {nullptr, L"Delete C:\\App\\x.dll"},
      {L"true", L"Delete C:\\App\\x.dll UnRegister=\"True\""},
      {L"TRUE", L"Delete C:\\App\\x.dll UnRegister=\"True\""},
      {L"no", L"Delete C:\\App\\x.dll"},
  };
  for (const Case& c : cases) {
    Element element = DelFile(L"C:\\App\\x.dll");
    if (c.unregister) element.Attr(L"Unregister", c.unregister);
    ActionRun run(element);
    EXPECT_EQ(oxtest::Narrow(run.Describe()), oxtest::Narrow(c.expected));
  }
}

TEST(DelDirAction, TheEmptyFolderRule) {
  oxtest::ScratchDir dir(L"oxdel");
  struct Case {
    const char* label;
    const wchar_t* checkIsEmpty;  // null: absent
    bool filled;
    const wchar_t* suffix;  // written after the folder name
    bool removed;
  };
  const Case cases[] = {
      {"default keeps a filled folder", nullptr, true, L"", false},
      {"TRUE keeps a filled folder", L"TRUE", true, L"\\", false},
      {"default removes an empty folder", nullptr, false, L"", true},
      {"false removes a filled folder", L"false", true, L"", true},
      {"false with a trailing backslash", L"false", true, L"\\", true},
      {"any other value removes too", L"no", true, L"", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::wstring folder = dir / (L"folder" + std::to_wstring(n++)).c_str();
    if (c.filled) {
      MakeFilledFolder(folder);
    } else {
      CreateDirectoryW(folder.c_str(), nullptr);
    }
    Element element = DelDir(folder + c.suffix);
    if (c.checkIsEmpty) element.Attr(L"CheckIsEmpty", c.checkIsEmpty);
    bool rebootRequired = true;  // the call must write false
    EXPECT_EQ(Hex(ExecuteElement(element, &rebootRequired)), Hex(OX_OK));
    EXPECT_EQ(oxtest::FileExists(folder), !c.removed);
    EXPECT_FALSE(rebootRequired);
  }
}

TEST(DelDirAction, MissingFolderAndFile) {
  oxtest::ScratchDir dir(L"oxdel");
  EXPECT_EQ(Hex(ExecuteElement(DelDir(dir / L"missing").Attr(L"CheckIsEmpty", L"false"))), Hex(OX_OK));
  EXPECT_EQ(Hex(ExecuteElement(DelDir(dir / L"missing"))), Hex(OX_OK));

  // A file given as the folder is left for the restart.
  std::wstring file = dir / L"not a folder.txt";
  ASSERT_TRUE(oxtest::WriteFileBytes(file, "x"));
  EXPECT_EQ(Hex(ExecuteElement(DelDir(file).Attr(L"CheckIsEmpty", L"false"))), Hex(OX_OK));
  EXPECT_NE(PendingRenames().find(oxtest::Lower(file)), std::wstring::npos)
      << "the file's removal was not scheduled for the restart";
}

TEST(DelDirAction, ALockedFileInTheTreeDoesNotFailIt) {
  oxtest::ScratchDir dir(L"oxdel");
  std::wstring folder = dir / L"tree";
  MakeFilledFolder(folder);
  std::wstring dll = folder + L"\\sub\\in use.dll";
  ASSERT_TRUE(CopyFileW((oxtest::BinaryDir() + L"ox_actions_com_dll.dll").c_str(), dll.c_str(), FALSE));
  std::wstring eventName = oxtest::UniqueName(L"oxdeldir_loaded");
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
  oxtest::ChildProcess holder(L"\"" + oxtest::BinaryDir() + L"ox_actions_probe.exe\" load \"" + dll + L"\" " +
                              eventName);
  ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
  CloseHandle(ready);

  bool rebootRequired = false;
  EXPECT_EQ(Hex(ExecuteElement(DelDir(folder).Attr(L"CheckIsEmpty", L"false"), &rebootRequired)), Hex(OX_OK));
  EXPECT_FALSE(oxtest::FileExists(folder + L"\\a.txt"));
  EXPECT_FALSE(oxtest::FileExists(dll));
  EXPECT_TRUE(rebootRequired);
}

TEST(DelDirAction, RefusesRootsAndTheSystemsOwnFolders) {
  wchar_t programFiles[MAX_PATH] = {};
  ExpandEnvironmentStringsW(L"%ProgramFiles%", programFiles, MAX_PATH);
  std::wstring windows = oxtest::WindowsDir();
  const std::wstring refused[] = {
      L"C:\\",
      L"C:",
      windows,
      windows + L"\\System32\\",
      programFiles,
      L"\\\\?\\" + windows,
      L"C:\\users\\Public\\Desktop",
  };
  for (const std::wstring& path : refused) {
    SCOPED_TRACE(oxtest::Narrow(path));
    // Never ask for the removal of a folder the helper would not refuse.
    ASSERT_TRUE(OxIsProtectedFolder(path.c_str()));
    EXPECT_EQ(Hex(ExecuteElement(DelDir(path).Attr(L"CheckIsEmpty", L"false"))), Hex(OX_E_INVALID_ARG));
    EXPECT_TRUE(oxtest::FileExists(path));
  }
}

TEST(DelDirAction, Description) {
  struct Case {
    const wchar_t* checkIsEmpty;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {nullptr, L"Remove folder C:\\App\\ CheckIsEmpty=\"True\""},
      {L"True", L"Remove folder C:\\App\\ CheckIsEmpty=\"True\""},
      {L"false", L"Remove folder C:\\App\\"},
  };
  for (const Case& c : cases) {
    Element element = DelDir(L"C:\\App\\");
    if (c.checkIsEmpty) element.Attr(L"CheckIsEmpty", c.checkIsEmpty);
    ActionRun run(element);
    EXPECT_EQ(oxtest::Narrow(run.Describe()), oxtest::Narrow(c.expected));
  }
}

namespace {

int EntriesIn(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  do {
    ++count;
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return count;
}

std::wstring EnvironmentFolder(const wchar_t* name) {
  wchar_t value[MAX_PATH] = {};
  DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
  return length > 0 && length < MAX_PATH ? value : L"";
}

}  // namespace

TEST(DelDirAction, RefusesHostileSourcesAndLeavesEverythingOutsideTheProduct) {
  const std::wstring windows = oxtest::WindowsDir();
  const std::wstring profile = EnvironmentFolder(L"USERPROFILE");
  const std::wstring temp = EnvironmentFolder(L"TEMP");
  struct Case {
    std::wstring source;   // what the script's Src came out as
    std::wstring watched;  // the folder whose entries must stay
  };
  const Case cases[] = {
      {L"\\\\.\\" + windows, windows},
      {L"\\\\.\\" + windows + L"\\system32", windows + L"\\system32"},
      {L"\\\\.\\" + windows.substr(0, 3) + L"windows/system32", windows + L"\\system32"},
      {L"\\\\?\\" + windows + L"\\system32\\drivers", windows + L"\\system32\\drivers"},
      {L"\\??\\" + windows, windows},
      {L"\\\\.\\" + profile + L"\\..", profile + L"\\.."},
      {temp, temp},
      {temp + L"\\OxKeyPackage_0000ABCD\\..", temp},
      {profile + L"\\Documents", profile + L"\\Documents"},
      {profile + L"\\Desktop", profile + L"\\Desktop"},
      {EnvironmentFolder(L"APPDATA"), EnvironmentFolder(L"APPDATA")},
      {EnvironmentFolder(L"ProgramData") + L"\\Microsoft",
       EnvironmentFolder(L"ProgramData") + L"\\Microsoft"},
      {L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(oxtest::Narrow(c.source));
    const int before = c.watched.empty() ? 0 : EntriesIn(c.watched);
    Element element = DelDir(c.source).Attr(L"CheckIsEmpty", L"false");
    EXPECT_EQ(Hex(ExecuteElement(element)), Hex(OX_E_INVALID_ARG));
    if (!c.watched.empty()) {
      EXPECT_EQ(EntriesIn(c.watched), before) << "nothing in it changed";
    }
  }
  // A product's own folder below a known folder goes, through a prefix form too.
  const std::wstring own = profile + L"\\Documents\\" + oxtest::UniqueName(L"OxTest Letters");
  MakeFilledFolder(own);
  EXPECT_EQ(Hex(ExecuteElement(DelDir(L"\\\\.\\" + own).Attr(L"CheckIsEmpty", L"false"))), Hex(OX_OK));
  EXPECT_FALSE(oxtest::FileExists(own));
}
