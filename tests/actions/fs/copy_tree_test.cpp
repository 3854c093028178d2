// Copying directory trees into an existing folder.
#include <gtest/gtest.h>

#include <string>

#include "actions/fs/ox_fs.h"
#include "actions/fs/ox_fs_internal.h"
#include "support/ox_create_directory_tree.h"
#include "tests/actions/fs/helpers_test_support.h"

namespace {

std::string Contents(const std::wstring& path) {
  std::string bytes;
  if (!oxtest::ReadFileBytes(path, &bytes)) return "<missing>";
  return bytes;
}

// Files (relative path, content) and folders of the source tree.
const wchar_t* const kFolders[] = {
    L"Tool 2.0", L"Tool 2.0\\bin", L"lib.d", L"empty", L"empty.d", L"deep", L"deep\\er", L"deep\\er\\est",
};
struct File {
  const wchar_t* path;
  const char* content;
};
const File kFiles[] = {
    {L"top.txt", "top"},
    {L"LICENSE", "no extension"},
    {L"Tool 2.0\\bin\\x.dll", "x"},
    {L"Tool 2.0\\readme", "readme"},
    {L"lib.d\\a.so", "a"},
    {L"deep\\er\\est\\z.dat", "z"},
};

void MakeSource(const std::wstring& root) {
  CreateDirectoryW(root.c_str(), nullptr);
  for (const wchar_t* folder : kFolders) CreateDirectoryW((root + L"\\" + folder).c_str(), nullptr);
  for (const File& file : kFiles) oxtest::WriteFileBytes(root + L"\\" + file.path, file.content);
}

void ExpectCopied(const std::wstring& destination) {
  for (const wchar_t* folder : kFolders)
    EXPECT_TRUE(OxIsDirectory((destination + L"\\" + folder).c_str())) << oxtest::Narrow(folder);
  for (const File& file : kFiles)
    EXPECT_EQ(Contents(destination + L"\\" + file.path), file.content) << oxtest::Narrow(file.path);
}

std::wstring Slashed(std::wstring text) {
  for (wchar_t& c : text) {
    if (c == L'\\') c = L'/';
  }
  return text;
}

TEST(CopyDirectoryTree, CopiesEveryFileAndFolderIntoAnExistingFolder) {
  oxtest::ScratchDir dir(L"oxcopytree");
  MakeSource(dir / L"src");
  struct Case {
    const wchar_t* name;
    std::wstring source;
    std::wstring destinationSuffix;
  };
  const Case cases[] = {
      {L"plain", dir / L"src", L""},
      {L"trailing", dir / L"src\\", L"\\"},
      {L"slashes and doubled", Slashed(dir / L"src") + L"//", L"\\\\"},
  };
  for (const Case& c : cases) {
    std::wstring destination = dir / c.name;
    ASSERT_TRUE(CreateDirectoryW(destination.c_str(), nullptr));
    // An older file already there is replaced.
    oxtest::WriteFileBytes(destination + L"\\top.txt", "older");
    bool flag = true;
    EXPECT_EQ(OxCopyDirectoryTree(c.source.c_str(), (destination + c.destinationSuffix).c_str(), &flag),
              OX_OK)
        << oxtest::Narrow(c.name);
    EXPECT_FALSE(flag);
    ExpectCopied(destination);
  }
}

TEST(CopyDirectoryTree, ArgumentsAndAMissingDestination) {
  oxtest::ScratchDir dir(L"oxcopytree");
  MakeSource(dir / L"src");
  CreateDirectoryW((dir / L"dest").c_str(), nullptr);
  CreateDirectoryW((dir / L"empty_source").c_str(), nullptr);
  struct Case {
    std::wstring source;
    std::wstring destination;
    uint32_t expected;
  };
  const Case cases[] = {
      {L"", dir / L"dest", OX_E_INVALID_ARG},
      {dir / L"src", L"", OX_E_INVALID_ARG},
      {dir / L"missing", dir / L"dest", ERROR_FILE_NOT_FOUND},
      {dir / L"src\\top.txt", dir / L"dest", OX_E_INVALID_ARG},
      // The File action makes the destination first; nothing is made here.
      {dir / L"src", dir / L"not_there", ERROR_PATH_NOT_FOUND},
      {dir / L"src", dir / L"not_there\\deeper", ERROR_PATH_NOT_FOUND},
      {dir / L"empty_source", dir / L"dest", OX_OK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OxCopyDirectoryTree(c.source.c_str(), c.destination.c_str()), c.expected)
        << oxtest::Narrow(c.source) << " -> " << oxtest::Narrow(c.destination);
  }
  EXPECT_FALSE(oxtest::FileExists(dir / L"not_there"));
}

TEST(CopyDirectoryTree, ALockedFileInTheDestinationWaitsForTheRestart) {
  oxtest::ScratchDir dir(L"oxcopytree");
  MakeSource(dir / L"src");
  std::wstring destination = dir / L"dest";
  CreateDirectoryW(destination.c_str(), nullptr);
  CreateDirectoryW((destination + L"\\Tool 2.0").c_str(), nullptr);
  CreateDirectoryW((destination + L"\\Tool 2.0\\bin").c_str(), nullptr);
  std::wstring locked = destination + L"\\Tool 2.0\\bin\\x.dll";
  ASSERT_TRUE(oxtest::WriteFileBytes(locked, "old x"));
  std::vector<std::wstring> temporaries;
  {
    helperstest::LockedFile lock(locked);
    ASSERT_TRUE(lock.Held());
    bool flag = false;
    EXPECT_EQ(OxCopyDirectoryTree((dir / L"src").c_str(), destination.c_str(), &flag), OX_OK);
    EXPECT_TRUE(flag);
    EXPECT_EQ(Contents(locked + L"_Discard_1"), "x");
    EXPECT_EQ(Contents(destination + L"\\deep\\er\\est\\z.dat"), "z");
    for (const helperstest::PendingRename& pair : helperstest::PendingRenamesTouching(locked)) {
      if (!pair.to.empty() && pair.to.find(L"_@") != std::wstring::npos) temporaries.push_back(pair.to);
    }
  }
  for (const std::wstring& temporary : temporaries) helperstest::ForgetPendingRenames(temporary);
  helperstest::ForgetPendingRenames(dir.Path());
}

TEST(CopyDirectoryTree, AnEntryWhosePathWouldBeCutFails) {
  oxtest::ScratchDir dir(L"oxcopylong");
  CreateDirectoryW((dir / L"src").c_str(), nullptr);
  ASSERT_TRUE(oxtest::WriteFileBytes(dir / L"src\\a_rather_long_file_name.txt", "x"));
  // The folder fits; the folder and the file name together would not.
  std::wstring destination = dir.Path() + std::wstring(240 - dir.Path().size(), L'd');
  ASSERT_TRUE(CreateDirectoryW(destination.c_str(), nullptr));
  EXPECT_EQ(OxCopyDirectoryTree((dir / L"src").c_str(), destination.c_str()),
            static_cast<uint32_t>(ERROR_FILENAME_EXCED_RANGE));
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((destination + L"\\*").c_str(), &data);
  int entries = 0;
  if (find != INVALID_HANDLE_VALUE) {
    do {
      ++entries;
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  EXPECT_EQ(entries, 2) << "only . and ..: no file under a cut name";
}

TEST(FolderNormalForm, KeepsTheLeadingPairOfANetworkPath) {
  struct Case {
    const wchar_t* path;
    const wchar_t* normal;
  };
  const Case cases[] = {
      {L"C:\\A\\B", L"C:\\A\\B\\"},
      {L"C:\\A\\\\B\\\\", L"C:\\A\\B\\"},
      {L"C:/A//B/", L"C:\\A\\B\\"},
      {L"C:\\A/\\B", L"C:\\A\\B\\"},
      {L"\\\\server\\share\\dir", L"\\\\server\\share\\dir\\"},
      {L"//server/share//dir", L"\\\\server\\share\\dir\\"},
      {L"\\\\\\server\\share", L"\\\\server\\share\\"},
  };
  for (const Case& c : cases) {
    wchar_t normal[MAX_PATH] = {};
    ASSERT_TRUE(OxNormalizeFolderPath(c.path, normal, MAX_PATH)) << oxtest::Narrow(c.path);
    EXPECT_STREQ(normal, c.normal) << oxtest::Narrow(c.path);
  }
  wchar_t small[8];
  EXPECT_FALSE(OxNormalizeFolderPath(L"C:\\long\\folder", small, 8)) << "a cut path is refused";
}

}  // namespace

namespace {

// A share under Wine cannot be reached: the seam answers for one, as a
// Windows share does (its root is there, every folder below is made).
std::vector<std::wstring> gMade;
std::wstring WithoutTrailingSeparator(std::wstring text) {
  if (!text.empty() && text.back() == L'\\') text.pop_back();
  return text;
}

DWORD WINAPI ShareAttributes(LPCWSTR path) {
  std::wstring text = WithoutTrailingSeparator(path);
  if (_wcsicmp(text.c_str(), L"\\\\server\\share") == 0 ||
      _wcsicmp(text.c_str(), L"\\\\server\\share\\") == 0)
    return FILE_ATTRIBUTE_DIRECTORY;
  for (const std::wstring& made : gMade) {
    if (_wcsicmp(made.c_str(), text.c_str()) == 0) return FILE_ATTRIBUTE_DIRECTORY;
  }
  if (text.compare(0, 2, L"\\\\") == 0 && text.compare(0, 4, L"\\\\?\\") != 0) return INVALID_FILE_ATTRIBUTES;
  return GetFileAttributesW(path);
}

BOOL WINAPI MakeOnShare(LPCWSTR path, LPSECURITY_ATTRIBUTES security) {
  std::wstring text = WithoutTrailingSeparator(path);
  if (text.compare(0, 2, L"\\\\") == 0 && text.compare(0, 4, L"\\\\?\\") != 0) {
    gMade.push_back(text);
    return TRUE;
  }
  return CreateDirectoryW(path, security);
}

}  // namespace

TEST(CreateDirectoryTree, MakesFoldersBelowAShareAndBehindTheLongPathPrefix) {
  oxtest::ScratchDir dir(L"oxunc");
  const std::wstring longForm = L"\\\\?\\" + dir.Path() + L"new\\deeper\\";
  EXPECT_EQ(OxCreateDirectoryTree(longForm.c_str()), OX_OK);
  EXPECT_TRUE(OxIsDirectory((dir.Path() + L"new\\deeper").c_str()));

  gMade.clear();
  OxFsPlatform platform = OxFsDefaultPlatform();
  platform.getFileAttributes = ShareAttributes;
  platform.createDirectory = MakeOnShare;
  OxFsSetPlatform(platform);
  uint32_t onShare = OxCreateDirectoryTree(L"\\\\server\\share\\Product\\bin\\");
  OxFsSetPlatform(OxFsDefaultPlatform());
  EXPECT_EQ(onShare, OX_OK);
  const std::vector<std::wstring> expected = {L"\\\\server\\share\\Product",
                                              L"\\\\server\\share\\Product\\bin"};
  EXPECT_EQ(gMade, expected) << "only the folders below the share, outermost first";
}
