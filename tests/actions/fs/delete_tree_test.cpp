// Removing directory trees: locked files left for the restart, links never
// followed, and the folders no installer may remove.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>

#include "actions/fs/ox_fs.h"
#include "tests/actions/fs/helpers_test_support.h"

using helperstest::LockedFile;
using helperstest::PendingRename;
using helperstest::PendingRenamesTouching;

namespace {

// Builds the fixture tree: five files on three levels plus an empty folder. CreateDirectoryW makes
// one level only, so the parent of root must already exist and outer folders come before inner
// ones. The results are ignored, so a call with a missing parent builds nothing and reports
// nothing.
void MakeTree(const std::wstring& root) {
  CreateDirectoryW(root.c_str(), nullptr);
  CreateDirectoryW((root + L"\\sub").c_str(), nullptr);
  CreateDirectoryW((root + L"\\sub\\deeper.d").c_str(), nullptr);
  CreateDirectoryW((root + L"\\empty").c_str(), nullptr);
  oxtest::WriteFileBytes(root + L"\\a.txt", "a");
  oxtest::WriteFileBytes(root + L"\\sub\\b.txt", "b");
  oxtest::WriteFileBytes(root + L"\\sub\\deeper.d\\c.bin", "c");
  SetFileAttributesW((root + L"\\sub\\b.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  // The read-only bit on a folder does not stop new files in it, so the two .ini files below can
  // still be written into sub afterwards.
  SetFileAttributesW((root + L"\\sub").c_str(), FILE_ATTRIBUTE_READONLY);
  // Hidden and system bits do not stand in a delete's way; read-only does.
  oxtest::WriteFileBytes(root + L"\\sub\\desktop.ini", "d");
  SetFileAttributesW((root + L"\\sub\\desktop.ini").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  oxtest::WriteFileBytes(root + L"\\sub\\locked-down.ini", "l");
  SetFileAttributesW((root + L"\\sub\\locked-down.ini").c_str(),
                     FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
}

// Runs the delete on a fresh tree for three spellings of the root. The existence check uses the
// root without its suffix, so the result does not depend on how a trailing separator is read.
TEST(DeleteDirectoryTree, RemovesEverythingBelow) {
  oxtest::ScratchDir dir(L"oxtree");
  struct Case {
    const wchar_t* name;
    const wchar_t* suffix;  // how the caller spells the folder
  };
  const Case cases[] = {{L"plain", L""}, {L"trailing", L"\\"}, {L"slashed", L"/"}};
  for (const Case& c : cases) {
    std::wstring root = dir / c.name;
    MakeTree(root);
    // Starts as true so that the check for false proves the call wrote it; a flag that began as
    // false would pass even if it were left alone.
    bool flag = true;
    EXPECT_EQ(OxDeleteDirectoryTree((root + c.suffix).c_str(), &flag), OX_OK) << oxtest::Narrow(c.name);
    EXPECT_FALSE(flag);
    EXPECT_FALSE(oxtest::FileExists(root)) << oxtest::Narrow(c.name);
  }
  // A folder that is not there counts as deleted: the result is success and the flag is cleared,
  // not an error.
  bool flag = true;
  EXPECT_EQ(OxDeleteDirectoryTree((dir / L"missing").c_str(), &flag), OX_OK);
  EXPECT_FALSE(flag);
  EXPECT_TRUE(PendingRenamesTouching(dir.Path()).empty());
}

// One file in use must not stop the rest of the tree from going. The call still returns OX_OK, and
// the flag alone tells the caller that a restart is needed to finish.
TEST(DeleteDirectoryTree, ALockedFileIsLeftForTheRestartAndTheRestGoes) {
  oxtest::ScratchDir dir(L"oxtree");
  std::wstring root = dir / L"product";
  MakeTree(root);
  std::wstring locked = root + L"\\sub\\locked.dll";
  ASSERT_TRUE(oxtest::WriteFileBytes(locked, "in use"));
  std::vector<std::wstring> temporaries;
  {
    // The lock lives only in this block, so it is gone before the cleanup after the block runs.
    LockedFile lock(locked);
    ASSERT_TRUE(lock.Held());
    bool flag = false;
    EXPECT_EQ(OxDeleteDirectoryTree(root.c_str(), &flag), OX_OK);
    EXPECT_TRUE(flag);
    EXPECT_TRUE(oxtest::FileExists(locked));
    EXPECT_FALSE(oxtest::FileExists(root + L"\\a.txt"));
    EXPECT_FALSE(oxtest::FileExists(root + L"\\sub\\b.txt"));
    EXPECT_FALSE(oxtest::FileExists(root + L"\\sub\\deeper.d"));
    EXPECT_FALSE(oxtest::FileExists(root + L"\\empty"));

    // The file, and then the folders that hold it, go at the restart.
    std::vector<PendingRename> pending = PendingRenamesTouching(root);
    // The order matters because restart operations run in the order they were recorded and a
    // folder can be removed only once it is empty: first locked.dll moves away, then sub goes,
    // then product. An empty target means a delete. The folders empty and deeper.d need no entry,
    // as they went at once.
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_TRUE(helperstest::SameTextIgnoringCase(pending[0].from, locked));
    EXPECT_TRUE(helperstest::SameTextIgnoringCase(pending[1].from, root + L"\\sub"));
    EXPECT_EQ(pending[1].to, L"");
    EXPECT_TRUE(helperstest::SameTextIgnoringCase(pending[2].from, root));
    EXPECT_EQ(pending[2].to, L"");
    // Kept for the cleanup: an entry that removes the temporary file names only that file, so
    // forgetting the scratch folder's entries would not cover it.
    temporaries.push_back(pending[0].to);
  }
  for (const std::wstring& temporary : temporaries) helperstest::ForgetPendingRenames(temporary);
  helperstest::ForgetPendingRenames(dir.Path());
}

// A path that names a file is accepted, and the file is recorded for a plain delete at the restart
// even though nothing holds it open. There is one entry with an empty target, unlike the locked
// file above, which is first moved to a temporary name.
TEST(DeleteDirectoryTree, AFileIsScheduledForTheRestart) {
  oxtest::ScratchDir dir(L"oxtree");
  std::wstring file = dir / L"not_a_folder.txt";
  ASSERT_TRUE(oxtest::WriteFileBytes(file, "x"));
  bool flag = false;
  EXPECT_EQ(OxDeleteDirectoryTree(file.c_str(), &flag), OX_OK);
  EXPECT_TRUE(flag) << "the file stays until the restart";
  std::vector<PendingRename> pending = PendingRenamesTouching(file);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].to, L"");
  helperstest::ForgetPendingRenames(dir.Path());
}

// Asks for the default location of a shell folder, not a redirected one. With
// CSIDL_FLAG_DONT_VERIFY the path comes back even if the folder does not exist, so callers must
// check for it or create it. A failed lookup gives an empty string.
std::wstring ShellFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_DEFAULT, path)))
    return std::wstring();
  return path;
}

// Gives the 8.3 spelling of a path. GetShortPathNameW returns 0 on failure and the needed size
// when the buffer is too small; both cases fall back to the path as given, which makes the table
// entry a harmless duplicate.
std::wstring ShortName(const std::wstring& path) {
  wchar_t shortPath[MAX_PATH] = {};
  DWORD length = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
  return length > 0 && length < MAX_PATH ? shortPath : path;
}

// Works on its own copy, so the caller's string keeps its case. CharLowerBuffW takes a length and
// changes the characters in place.
std::wstring Lower(std::wstring text) {
  CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

std::wstring Slashed(std::wstring text) {
  for (wchar_t& c : text) {
    if (c == L'\\') c = L'/';
  }
  return text;
}

// The counterpart of the refusal test below: being inside a protected folder does not protect a
// product's own folder. The trees stand in the real Program Files and Start menu, so the test
// needs the right to write there.
TEST(DeleteDirectoryTree, RemovesFoldersBelowTheProtectedOnes) {
  oxtest::ScratchDir work(L"OxKeyPackage");
  MakeTree(work / L"PackageFiles");
  // The process id keeps two runs at the same time from using, and deleting, the same folder.
  const std::wstring product =
      ShellFolder(CSIDL_PROGRAM_FILES) + L"\\OxTest Product " + std::to_wstring(GetCurrentProcessId());
  MakeTree(product);
  const std::wstring shortcuts = ShellFolder(CSIDL_PROGRAMS) + L"\\OxTest Tool 2.0";
  MakeTree(shortcuts);
  for (const std::wstring& path : {work.Path(), product, shortcuts}) {
    // The check and the delete must agree, so both are asked about the same path before the tree
    // is gone.
    EXPECT_FALSE(OxIsProtectedFolder(path.c_str())) << oxtest::Narrow(path);
    EXPECT_EQ(OxDeleteDirectoryTree(path.c_str()), OX_OK) << oxtest::Narrow(path);
    EXPECT_FALSE(oxtest::FileExists(path)) << oxtest::Narrow(path);
  }
}

// Wine makes no junctions, so the listing reports one: the folder "link"
// reads as a reparse point, as a junction or directory symbolic link does on
// Windows. Removing it removes only the link; the test stands in for that
// by moving the folder out to where its "target" lives.
std::wstring gLinkName;
// The replacement calls below are plain functions without a context argument, so the test passes
// them its values through these globals and sets them before the platform is switched.
std::wstring gTargetPlace;
// The paths handed to the directory removal, in call order. It outlives a single test, so it is
// cleared before use.
std::vector<std::wstring> gRemoved;

// Adds the bit to the real attributes, so the entry still reads as a directory too. The whole name
// is compared, without case, at whatever depth the listing is.
void MarkLink(LPWIN32_FIND_DATAW data) {
  if (_wcsicmp(data->cFileName, gLinkName.c_str()) == 0)
    data->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
}

// The first entry of a listing comes from this call and not from the next one, so both have to
// mark the link. On failure data holds nothing valid and is left alone.
HANDLE WINAPI ListingWithLink(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  HANDLE find = FindFirstFileW(pattern, data);
  if (find != INVALID_HANDLE_VALUE) MarkLink(data);
  return find;
}

// At the end of the listing nothing runs after FindNextFileW, so its last error still reaches the
// caller.
BOOL WINAPI NextWithLink(HANDLE find, LPWIN32_FIND_DATAW data) {
  BOOL more = FindNextFileW(find, data);
  if (more) MarkLink(data);
  return more;
}

BOOL WINAPI RemoveLinkOrFolder(LPCWSTR path) {
  gRemoved.push_back(path);
  std::wstring text = path;
  // Compares the end of the path with the link name. For a path of 20 units and a name of 4, the
  // comparison starts at unit 16; the size test keeps that start from falling before the string.
  if (text.size() >= gLinkName.size() &&
      _wcsicmp(text.c_str() + text.size() - gLinkName.size(), gLinkName.c_str()) == 0)
    return MoveFileW(path, gTargetPlace.c_str());
  return RemoveDirectoryW(path);
}

// If the delete went into the link, precious.txt would be gone before the folder was moved, and
// the check under target would fail. RemoveDirectoryW could not stand in here, since the folder is
// not empty.
TEST(DeleteDirectoryTree, RemovesALinkWithoutFollowingIt) {
  oxtest::ScratchDir dir(L"oxlink");
  std::wstring root = dir / L"product";
  MakeTree(root);
  CreateDirectoryW((root + L"\\link").c_str(), nullptr);
  ASSERT_TRUE(oxtest::WriteFileBytes(root + L"\\link\\precious.txt", "user data"));
  gLinkName = L"link";
  gTargetPlace = dir / L"target";
  gRemoved.clear();

  // Starting from the defaults keeps the other platform calls real; only listing and directory
  // removal are replaced.
  OxFsPlatform platform = OxFsDefaultPlatform();
  platform.findFirstFile = ListingWithLink;
  platform.findNextFile = NextWithLink;
  platform.removeDirectory = RemoveLinkOrFolder;
  OxFsSetPlatform(platform);
  uint32_t result = OxDeleteDirectoryTree(root.c_str());
  // The defaults go back before the checks, so a failing check cannot leave the replacements in
  // place for later tests.
  OxFsSetPlatform(OxFsDefaultPlatform());

  EXPECT_EQ(result, OX_OK);
  EXPECT_FALSE(oxtest::FileExists(root));
  EXPECT_TRUE(oxtest::FileExists(dir / L"target\\precious.txt")) << "what the link points to is kept";
  bool linkRemovedAsItself = false;
  // Looks for the exact path, which shows that the link itself was passed to the directory
  // removal.
  for (const std::wstring& removed : gRemoved)
    linkRemovedAsItself = linkRemovedAsItself || removed == root + L"\\link";
  EXPECT_TRUE(linkRemovedAsItself);
}

}  // namespace

namespace {

// Entries directly in a folder: what a refused delete must leave as it was.
int CountEntries(const std::wstring& folder) {
  std::wstring pattern = folder;
  // Reads the last character, so the folder must not be empty. A separator that is already there
  // is not doubled.
  if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((pattern + L"*").c_str(), &data);
  // Tells a folder that cannot be listed from one with few entries. The count includes "." and
  // ".." where the listing reports them, so a folder with one file gives 3; only the difference
  // between two counts is meaningful.
  if (find == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  do {
    ++count;
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return count;
}

std::wstring TempFolder() {
  wchar_t path[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, path);
  std::wstring text = path;
  // GetTempPathW ends its result with a backslash. Left on, it would make ParentOf return the same
  // folder instead of its parent.
  if (!text.empty() && text.back() == L'\\') text.pop_back();
  return text;
}

// Cuts at the last backslash: "C:\Users\x" gives "C:\Users". Forward slashes are not seen as
// separators, and text without a backslash comes back whole.
std::wstring ParentOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

// Drops the two units of "C:", so "C:\Windows" gives "\Windows". The table below uses it to mix
// separators: "C:\" plus "Windows" plus "/system32" makes "C:\Windows/system32".
std::wstring WithoutDrive(const std::wstring& path) { return path.substr(2); }

// Works on the real folders of the machine. Each table entry must exist, be reported as protected,
// be refused with OX_E_INVALID_ARG, and keep its number of entries. Entries marked false are
// passed over when the folder is missing.
TEST(DeleteDirectoryTree, RefusesRootsEveryPrefixFormAndEveryFolderOfTheSystemOrOfOtherPrograms) {
  wchar_t windows[MAX_PATH] = {};
  GetSystemWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring win = windows;
  const std::wstring drive = win.substr(0, 2);
  const std::wstring programFiles = ShellFolder(CSIDL_PROGRAM_FILES);
  const std::wstring profile = ShellFolder(CSIDL_PROFILE);
  const std::wstring users = ParentOf(profile);
  const std::wstring commonDesktop = ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY);
  const std::wstring appData = ShellFolder(CSIDL_APPDATA);
  const std::wstring programs = ShellFolder(CSIDL_PROGRAMS);
  struct Case {
    std::wstring path;
    bool everyPrefixHasIt;  // else a prefix without the folder passes it over
  };
  std::vector<Case> refused;
  // The roots and the system's own folders, which every prefix has.
  for (const std::wstring& path : std::vector<std::wstring>{
           drive + L"\\",
           drive,
           Lower(drive) + L"/",
           L"\\\\?\\" + drive + L"\\",
           L"\\",
           win,
           Lower(win) + L"\\",
           win + L"\\.",
           Slashed(win) + L"/",
           L"\\\\?\\" + win,
           win + L"\\system32",
           win + L"\\System32\\",
           Slashed(win + L"\\system32"),
           programFiles,
           ShortName(programFiles),
           programFiles + L"\\Common Files",
           ShellFolder(CSIDL_COMMON_APPDATA),
           users,
           users + L"\\",
           profile,
           users + L"\\Public",
           appData,
           ShellFolder(CSIDL_DESKTOPDIRECTORY),
           commonDesktop,
           commonDesktop.substr(0, commonDesktop.find_last_of(L'\\')),
           programs,
           ShellFolder(CSIDL_COMMON_PROGRAMS),
           // Folders that hold one of those.
           programs.substr(0, programs.find_last_of(L'\\')),
           appData.substr(0, appData.find_last_of(L'\\')),
       })
    refused.push_back({path, true});
  // A 32-bit process is given the x86 folder as its Program Files, so the literal path covers the
  // 64-bit one as well.
  if (oxtest::IsWindows64()) {
    for (const std::wstring& path : {win + L"\\SysWOW64", ShellFolder(CSIDL_PROGRAM_FILESX86),
                                     ShellFolder(CSIDL_PROGRAM_FILES_COMMONX86), drive + L"\\Program Files"})
      refused.push_back({path, true});
  }
  // Every prefix form, and the folders of the system or of other programs.
  for (const std::wstring& path : std::vector<std::wstring>{
           L"\\\\.\\" + win,
           L"\\\\.\\" + Lower(win) + L"\\",
           L"\\\\.\\" + Slashed(win + L"\\system32"),
           L"\\\\.\\" + win.substr(0, 3) + Slashed(WithoutDrive(win).substr(1)) + L"/system32",
           L"\\??\\" + win + L"\\system32",
           L"\\\\.\\" + users,
           L"\\\\?\\" + users + L"\\.",
           L"\\\\.\\" + ShellFolder(CSIDL_PROGRAM_FILES),
           // Below the Windows directory, the temporary folder and its parent.
           win + L"\\system32\\drivers",
           win + L"\\Fonts",
           win + L"\\Temp",
           TempFolder(),
           TempFolder() + L"\\",
           ParentOf(TempFolder()),
           // Each profile's known folders, the public ones, the Start menu.
           ShellFolder(CSIDL_LOCAL_APPDATA),
           ShellFolder(CSIDL_PERSONAL),
           ShellFolder(CSIDL_MYMUSIC),
           ShellFolder(CSIDL_MYPICTURES),
           ShellFolder(CSIDL_MYVIDEO),
           profile + L"\\Downloads",
           profile + L"\\Desktop",
           ShellFolder(CSIDL_COMMON_DOCUMENTS),
           users + L"\\Public\\Documents",
           ShellFolder(CSIDL_STARTMENU),
           ShellFolder(CSIDL_COMMON_STARTMENU),
           ShellFolder(CSIDL_COMMON_APPDATA) + L"\\Microsoft",
           ShellFolder(CSIDL_COMMON_APPDATA) + L"\\Microsoft\\Windows",
           // "$(srcroot).." of a work folder: the temporary folder.
           TempFolder() + L"\\OxKeyPackage_1234ABCD\\..",
       })
    refused.push_back({path, false});
  if (oxtest::IsWindows64()) refused.push_back({L"\\\\.\\" + ShellFolder(CSIDL_PROGRAM_FILESX86), false});
  for (const Case& c : refused) {
    const std::wstring& path = c.path;
    if (!oxtest::FileExists(path)) {
      if (c.everyPrefixHasIt) ADD_FAILURE() << "missing: " << oxtest::Narrow(path);
      continue;  // a folder this prefix does not have
    }
    // Taken before the delete is tried, so that a refusal which had already removed some entries
    // would show.
    const int before = CountEntries(path);
    // Never call the delete on a folder the check would let through.
    if (!OxIsProtectedFolder(path.c_str())) {
      ADD_FAILURE() << "not refused: " << oxtest::Narrow(path);
      continue;
    }
    // A refusal must clear the flag too, or a caller could take a stale true for work left to the
    // restart.
    bool flag = true;
    EXPECT_EQ(OxDeleteDirectoryTree(path.c_str(), &flag), OX_E_INVALID_ARG) << oxtest::Narrow(path);
    EXPECT_FALSE(flag);
    EXPECT_TRUE(oxtest::FileExists(path)) << oxtest::Narrow(path);
    EXPECT_EQ(CountEntries(path), before) << oxtest::Narrow(path);
  }
  // These go to the check alone and not to the delete, so the server, device and volume need not
  // exist.
  for (const wchar_t* share :
       {L"\\\\server\\share", L"\\\\server\\share\\", L"\\\\server", L"//server/share/",
        L"\\\\?\\UNC\\server\\share", L"\\\\.\\UNC\\server\\share\\", L"\\\\.\\PhysicalDrive0",
        L"\\\\?\\Volume{6e1f3a52-9c4b-4d7e-8a21-5b0c3d9f7a14}\\"})
    EXPECT_TRUE(OxIsProtectedFolder(share)) << oxtest::Narrow(share);
  // The share is the root here: it is protected itself, while a folder one level below it is not.
  EXPECT_FALSE(OxIsProtectedFolder(L"\\\\server\\share\\product"));
  bool flag = true;
  EXPECT_EQ(OxDeleteDirectoryTree(L"", &flag), OX_E_INVALID_ARG) << "an empty path names no folder";
  EXPECT_FALSE(flag);
}

TEST(DeleteDirectoryTree, RemovesAProductsOwnFolderBelowTheKnownFolders) {
  const std::wstring tag = L"OxTest Own " + std::to_wstring(GetCurrentProcessId());
  for (int csidl :
       {CSIDL_PERSONAL, CSIDL_LOCAL_APPDATA, CSIDL_APPDATA, CSIDL_COMMON_APPDATA, CSIDL_COMMON_DOCUMENTS}) {
    const std::wstring parent = ShellFolder(csidl);
    // Creates the missing levels as well, which MakeTree cannot do. An error for a folder that
    // already exists is ignored.
    SHCreateDirectoryExW(nullptr, parent.c_str(), nullptr);
    const std::wstring product = parent + L"\\" + tag;
    MakeTree(product);
    // Counted with the product's tree in place, so a correct delete leaves exactly one entry less.
    const int before = CountEntries(parent);
    // The same prefix is refused in front of protected folders above; here it must not get in the
    // way of a legitimate delete.
    EXPECT_EQ(OxDeleteDirectoryTree((L"\\\\.\\" + product).c_str()), OX_OK) << oxtest::Narrow(product);
    EXPECT_FALSE(oxtest::FileExists(product)) << oxtest::Narrow(product);
    EXPECT_EQ(CountEntries(parent), before - 1) << "only the product's folder went";
  }
}

// A folder on the way that is a link: Wine makes no junctions, so the seam
// reports one, as Windows does for a junction a user made in their profile.
std::wstring gLinkFolder;
// Only the path equal to gLinkFolder, ignoring case, gets the bit; folders below it keep their
// real attributes. A failed lookup is passed on unchanged.
DWORD WINAPI AttributesWithLink(LPCWSTR path) {
  DWORD attributes = GetFileAttributesW(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && _wcsicmp(path, gLinkFolder.c_str()) == 0)
    attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  return attributes;
}

std::wstring gLeadsTo;
// Ignores its argument and reports one fixed place for whatever it is asked about, in the "\\?\"
// form that the system uses for final paths.
std::wstring FinalPathLeadingElsewhere(const wchar_t*) { return L"\\\\?\\" + gLeadsTo; }

// Two refusals on the same folder, each caused by one replaced call: first a parent that reads as
// a link, then a final path inside Windows. a.txt shows after each that nothing was removed before
// the refusal.
TEST(DeleteDirectoryTree, RefusesAPathThroughALinkAndOneThatLeadsToAProtectedFolder) {
  const std::wstring vendor =
      ShellFolder(CSIDL_APPDATA) + L"\\OxTest Vendor " + std::to_wstring(GetCurrentProcessId());
  const std::wstring target = vendor + L"\\system32";
  // vendor has to come first, since target lies inside it and MakeTree creates only the last level
  // of its root.
  MakeTree(vendor);
  MakeTree(target);
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);

  OxFsPlatform platform = OxFsDefaultPlatform();
  gLinkFolder = Lower(vendor);
  platform.getFileAttributes = AttributesWithLink;
  OxFsSetPlatform(platform);
  uint32_t throughLink = OxDeleteDirectoryTree(target.c_str());
  OxFsSetPlatform(OxFsDefaultPlatform());
  EXPECT_EQ(throughLink, OX_E_INVALID_ARG) << "a link on the way is refused, not followed";
  EXPECT_TRUE(oxtest::FileExists(target + L"\\a.txt"));

  // Taking the defaults afresh drops the link attributes, so the second refusal can come only from
  // the final path.
  platform = OxFsDefaultPlatform();
  gLeadsTo = system;
  platform.finalPath = FinalPathLeadingElsewhere;
  OxFsSetPlatform(platform);
  uint32_t leadsToSystem = OxDeleteDirectoryTree(target.c_str());
  OxFsSetPlatform(OxFsDefaultPlatform());
  EXPECT_EQ(leadsToSystem, OX_E_INVALID_ARG) << "judged by where it leads";
  EXPECT_TRUE(oxtest::FileExists(target + L"\\a.txt"));

  // The real calls: the same folder is the product's own and goes.
  EXPECT_EQ(OxDeleteDirectoryTree(vendor.c_str()), OX_OK);
  EXPECT_FALSE(oxtest::FileExists(vendor));
}

// A folder the system keeps although everything it listed went (what Wine
// does with a folder holding a symbolic link): the delete says so.
std::wstring gStubborn;
// Sets the error itself because no system call runs on this branch, and the delete reports that
// code to its caller.
BOOL WINAPI RemoveAllButOne(LPCWSTR path) {
  if (_wcsicmp(path, gStubborn.c_str()) == 0) {
    SetLastError(ERROR_DIR_NOT_EMPTY);
    return FALSE;
  }
  return RemoveDirectoryW(path);
}

// The tree below sub can go, but sub stays, and product with it. Unlike a locked file this is no
// deferred success: the Win32 error is the result, and the flag is false because nothing waits for
// a restart.
TEST(DeleteDirectoryTree, ReportsAFolderThatWasLeft) {
  oxtest::ScratchDir dir(L"oxleft");
  const std::wstring root = dir / L"product";
  MakeTree(root);
  gStubborn = root + L"\\sub";
  OxFsPlatform platform = OxFsDefaultPlatform();
  platform.removeDirectory = RemoveAllButOne;
  OxFsSetPlatform(platform);
  bool flag = true;
  uint32_t result = OxDeleteDirectoryTree(root.c_str(), &flag);
  OxFsSetPlatform(OxFsDefaultPlatform());
  EXPECT_EQ(result, static_cast<uint32_t>(ERROR_DIR_NOT_EMPTY))
      << "not a success with the folder still there";
  EXPECT_FALSE(flag);
  EXPECT_TRUE(oxtest::FileExists(gStubborn));
}

}  // namespace
