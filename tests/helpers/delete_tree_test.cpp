// Removing directory trees: locked files left for the restart, links never
// followed, and the folders no installer may remove.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>

#include "actions/fs/ox_fs.h"
#include "tests/helpers/helpers_test_support.h"

using helperstest::LockedFile;
using helperstest::PendingRename;
using helperstest::PendingRenamesTouching;

namespace {

// Builds the sample tree with each folder made before what goes into it. The root comes without a
// closing backslash, since every path below adds its own.
void MakeTree(const std::wstring& root)
{
    CreateDirectoryW(root.c_str(), nullptr);
    CreateDirectoryW((root + L"\\sub").c_str(), nullptr);
    CreateDirectoryW((root + L"\\sub\\deeper.d").c_str(), nullptr);
    CreateDirectoryW((root + L"\\empty").c_str(), nullptr);
    oxtest::WriteFileBytes(root + L"\\a.txt", "a");
    oxtest::WriteFileBytes(root + L"\\sub\\b.txt", "b");
    oxtest::WriteFileBytes(root + L"\\sub\\deeper.d\\c.bin", "c");
    // Set only after the file has been written, because a read-only file cannot be opened for
    // writing.
    SetFileAttributesW((root + L"\\sub\\b.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    // The bit on a folder does not stop new files inside it, so the writes below still work, but
    // it does make removing the folder fail until it is cleared.
    SetFileAttributesW((root + L"\\sub").c_str(), FILE_ATTRIBUTE_READONLY);
    // Hidden and system bits do not stand in a delete's way; read-only does.
    oxtest::WriteFileBytes(root + L"\\sub\\desktop.ini", "d");
    SetFileAttributesW((root + L"\\sub\\desktop.ini").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    oxtest::WriteFileBytes(root + L"\\sub\\locked-down.ini", "l");
    SetFileAttributesW((root + L"\\sub\\locked-down.ini").c_str(),
                       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
}

TEST(DeleteDirectoryTree, RemovesEverythingBelow)
{
    oxtest::ScratchDir dir(L"oxtree");
    struct Case {
        const wchar_t* name;
        const wchar_t* suffix;  // how the caller spells the folder
    };
    const Case cases[] = {{L"plain", L""}, {L"trailing", L"\\"}, {L"slashed", L"/"}};
    for (const Case& c : cases) {
        std::wstring root = dir / c.name;
        MakeTree(root);
        // Starts from a value the function does not use, so the 0 expected below must have been
        // written by the call.
        int flag = 7;
        EXPECT_EQ(OxDeleteDirectoryTree((root + c.suffix).c_str(), &flag), OX_OK) << oxtest::Narrow(c.name);
        EXPECT_EQ(flag, 0);
        EXPECT_FALSE(oxtest::FileExists(root)) << oxtest::Narrow(c.name);
    }
    int flag = 7;
    // A folder that is not there counts as success, since there is nothing left to remove.
    EXPECT_EQ(OxDeleteDirectoryTree((dir / L"missing").c_str(), &flag), OX_OK);
    EXPECT_EQ(flag, 0);
    // Nothing was locked, so no work may have been queued for the restart either.
    EXPECT_TRUE(PendingRenamesTouching(dir.Path()).empty());
}

TEST(DeleteDirectoryTree, ALockedFileIsLeftForTheRestartAndTheRestGoes)
{
    oxtest::ScratchDir dir(L"oxtree");
    std::wstring root = dir / L"product";
    MakeTree(root);
    std::wstring locked = root + L"\\sub\\locked.dll";
    ASSERT_TRUE(oxtest::WriteFileBytes(locked, "in use"));
    std::vector<std::wstring> temporaries;
    {
        // Holds the file for the whole inner block, so both the delete and the look at the pending
        // entries happen while it is in use.
        LockedFile lock(locked);
        ASSERT_TRUE(lock.Held());
        int flag = 0;
        EXPECT_EQ(OxDeleteDirectoryTree(root.c_str(), &flag), OX_OK);
        // The call still succeeds; the 1 tells the caller that something is waiting for a restart.
        EXPECT_EQ(flag, 1);
        EXPECT_TRUE(oxtest::FileExists(locked));
        EXPECT_FALSE(oxtest::FileExists(root + L"\\a.txt"));
        EXPECT_FALSE(oxtest::FileExists(root + L"\\sub\\b.txt"));
        EXPECT_FALSE(oxtest::FileExists(root + L"\\sub\\deeper.d"));
        EXPECT_FALSE(oxtest::FileExists(root + L"\\empty"));

        // The file, and then the folders that hold it, go at the restart.
        std::vector<PendingRename> pending = PendingRenamesTouching(root);
        // The order matters. Windows works through the entries from first to last, and a folder
        // can only go once it is empty: first the file, then "sub", then the root. An empty
        // destination means delete.
        ASSERT_EQ(pending.size(), 3u);
        EXPECT_TRUE(helperstest::SameTextIgnoringCase(pending[0].from, locked));
        EXPECT_TRUE(helperstest::SameTextIgnoringCase(pending[1].from, root + L"\\sub"));
        EXPECT_EQ(pending[1].to, L"");
        EXPECT_TRUE(helperstest::SameTextIgnoringCase(pending[2].from, root));
        EXPECT_EQ(pending[2].to, L"");
        // The file's own entry may lead to another name, so that name is kept to find and drop
        // entries recorded under it once the lock is gone.
        temporaries.push_back(pending[0].to);
    }
    for (const std::wstring& temporary : temporaries)
        helperstest::ForgetPendingRenames(temporary);
    // Takes the test's entries off the machine's list, so the next restart does not act on them.
    helperstest::ForgetPendingRenames(dir.Path());
}

TEST(DeleteDirectoryTree, AFileIsScheduledForTheRestart)
{
    oxtest::ScratchDir dir(L"oxtree");
    std::wstring file = dir / L"not_a_folder.txt";
    ASSERT_TRUE(oxtest::WriteFileBytes(file, "x"));
    int flag = 0;
    // Given a file instead of a folder, the call does not refuse and does not delete at once. It
    // queues one entry with an empty destination and reports the wait through the flag.
    EXPECT_EQ(OxDeleteDirectoryTree(file.c_str(), &flag), OX_OK);
    EXPECT_EQ(flag, 1) << "the file stays until the restart";
    std::vector<PendingRename> pending = PendingRenamesTouching(file);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].to, L"");
    helperstest::ForgetPendingRenames(dir.Path());
}

std::wstring ShellFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    // Asks for the default location rather than a redirected one and does not require the folder
    // to exist. A failure comes back as an empty string.
    if (FAILED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_DEFAULT, path)))
        return std::wstring();
    return path;
}

std::wstring ShortName(const std::wstring& path)
{
    wchar_t shortPath[MAX_PATH] = {};
    DWORD length = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
    // The call returns 0 on failure and the needed size when the buffer is too small. In both
    // cases the long path is used instead, so the result is always a usable spelling.
    return length > 0 && length < MAX_PATH ? shortPath : path;
}

std::wstring Lower(std::wstring text)
{
    CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

std::wstring Slashed(std::wstring text)
{
    for (wchar_t& c : text) {
        if (c == L'\\')
            c = L'/';
    }
    return text;
}

TEST(DeleteDirectoryTree, RefusesRootsAndTheSystemsOwnFolders)
{
    wchar_t windows[MAX_PATH] = {};
    // Returns the shared Windows folder even where a user of a multi-user system has a private
    // one.
    GetSystemWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring win = windows;
    const std::wstring drive = win.substr(0, 2);
    const std::wstring programFiles = ShellFolder(CSIDL_PROGRAM_FILES);
    const std::wstring profile = ShellFolder(CSIDL_PROFILE);
    // Cuts off the last part, so "C:\Users\me" gives "C:\Users". The same cut is used below to
    // reach the folders that hold a protected one.
    const std::wstring users = profile.substr(0, profile.find_last_of(L'\\'));
    const std::wstring commonDesktop = ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY);
    const std::wstring appData = ShellFolder(CSIDL_APPDATA);
    const std::wstring programs = ShellFolder(CSIDL_PROGRAMS);
    // Many entries are one folder spelled differently: other letter case, slashes, a closing
    // separator, "\.", the "\\?\" prefix or a short name. A plain text comparison would miss them,
    // so the check has to bring them to one form first.
    std::vector<std::wstring> refused = {
        drive + L"\\", drive, Lower(drive) + L"/", L"\\\\?\\" + drive + L"\\", L"\\",
        win, Lower(win) + L"\\", win + L"\\.", Slashed(win) + L"/", L"\\\\?\\" + win,
        win + L"\\system32", win + L"\\System32\\", Slashed(win + L"\\system32"),
        programFiles, ShortName(programFiles), programFiles + L"\\Common Files",
        ShellFolder(CSIDL_COMMON_APPDATA), users, users + L"\\", profile, users + L"\\Public",
        appData, ShellFolder(CSIDL_DESKTOPDIRECTORY), commonDesktop,
        commonDesktop.substr(0, commonDesktop.find_last_of(L'\\')),
        programs, ShellFolder(CSIDL_COMMON_PROGRAMS),
        // Folders that hold one of those.
        programs.substr(0, programs.find_last_of(L'\\')),
        appData.substr(0, appData.find_last_of(L'\\')),
    };
    if (oxtest::IsWindows64()) {
        refused.push_back(win + L"\\SysWOW64");
        refused.push_back(ShellFolder(CSIDL_PROGRAM_FILESX86));
        refused.push_back(ShellFolder(CSIDL_PROGRAM_FILES_COMMONX86));
        // Spelled out because a 32-bit process on 64-bit Windows gets the x86 folder when it asks
        // for Program Files.
        refused.push_back(drive + L"\\Program Files");
    }
    for (const std::wstring& path : refused) {
        // The folder must exist, or finding it afterwards would prove nothing and a missing one
        // would be answered with OX_OK.
        ASSERT_TRUE(oxtest::FileExists(path)) << oxtest::Narrow(path);
        // Never call the delete on a folder the check would let through.
        if (!OxIsProtectedFolder(path.c_str())) {
            ADD_FAILURE() << "not refused: " << oxtest::Narrow(path);
            continue;
        }
        int flag = 7;
        EXPECT_EQ(OxDeleteDirectoryTree(path.c_str(), &flag), OX_E_INVALID_ARG) << oxtest::Narrow(path);
        // The flag is cleared on refusal too, so a caller never reads a stale value.
        EXPECT_EQ(flag, 0);
        EXPECT_TRUE(oxtest::FileExists(path)) << oxtest::Narrow(path);
    }
    // Only the check is called here, so the server need not exist. A server or share root is
    // refused with backslashes or slashes, while a folder below the share is allowed.
    for (const wchar_t* share : {L"\\\\server\\share", L"\\\\server\\share\\", L"\\\\server", L"//server/share/"})
        EXPECT_TRUE(OxIsProtectedFolder(share)) << oxtest::Narrow(share);
    EXPECT_FALSE(OxIsProtectedFolder(L"\\\\server\\share\\product"));
}

TEST(DeleteDirectoryTree, RemovesFoldersBelowTheProtectedOnes)
{
    oxtest::ScratchDir work(L"OxKeyPackage");
    MakeTree(work / L"PackageFiles");
    // The process id keeps two test runs on one machine from sharing the folder.
    const std::wstring product = ShellFolder(CSIDL_PROGRAM_FILES) + L"\\OxTest Product " +
                                 std::to_wstring(GetCurrentProcessId());
    MakeTree(product);
    const std::wstring shortcuts = ShellFolder(CSIDL_PROGRAMS) + L"\\OxTest Tool 2.0";
    MakeTree(shortcuts);
    // The counterpart of the refusals: protection of a folder must not spread to what lies below
    // it. The flag argument is left out here, so the call must also work without one.
    for (const std::wstring& path : {work.Path(), product, shortcuts}) {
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
// Where RemoveLinkOrFolder moves the folder, standing for the place a real link would point to.
std::wstring gTargetPlace;
std::vector<std::wstring> gRemoved;

// Adds the bit to the real attributes, so the entry still reads as a directory as well, just as a
// junction does.
void MarkLink(LPWIN32_FIND_DATAW data)
{
    if (_wcsicmp(data->cFileName, gLinkName.c_str()) == 0)
        data->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
}

// The first entry arrives through this call and the rest through NextWithLink, so both have to
// mark it. The data is only filled in on success.
HANDLE WINAPI ListingWithLink(LPCWSTR pattern, LPWIN32_FIND_DATAW data)
{
    HANDLE find = FindFirstFileW(pattern, data);
    if (find != INVALID_HANDLE_VALUE)
        MarkLink(data);
    return find;
}

BOOL WINAPI NextWithLink(HANDLE find, LPWIN32_FIND_DATAW data)
{
    BOOL more = FindNextFileW(find, data);
    if (more)
        MarkLink(data);
    return more;
}

BOOL WINAPI RemoveLinkOrFolder(LPCWSTR path)
{
    gRemoved.push_back(path);
    std::wstring text = path;
    // The length is checked first so that the pointer does not start before the text. A path
    // ending in "\product\link" matches and is moved with its contents, where RemoveDirectoryW
    // would fail on a folder that is not empty.
    if (text.size() >= gLinkName.size() && _wcsicmp(text.c_str() + text.size() - gLinkName.size(), gLinkName.c_str()) == 0)
        return MoveFileW(path, gTargetPlace.c_str());
    return RemoveDirectoryW(path);
}

TEST(DeleteDirectoryTree, RemovesALinkWithoutFollowingIt)
{
    oxtest::ScratchDir dir(L"oxlink");
    std::wstring root = dir / L"product";
    MakeTree(root);
    CreateDirectoryW((root + L"\\link").c_str(), nullptr);
    ASSERT_TRUE(oxtest::WriteFileBytes(root + L"\\link\\precious.txt", "user data"));
    gLinkName = L"link";
    gTargetPlace = dir / L"target";
    gRemoved.clear();

    // Starts from the default table, so every call that is not replaced below still reaches the
    // real file system.
    OxFsPlatform platform = OxFsDefaultPlatform();
    platform.findFirstFile = ListingWithLink;
    platform.findNextFile = NextWithLink;
    platform.removeDirectory = RemoveLinkOrFolder;
    OxFsSetPlatform(platform);
    uint32_t result = OxDeleteDirectoryTree(root.c_str());
    OxFsSetPlatform(OxFsDefaultPlatform());

    EXPECT_EQ(result, OX_OK);
    EXPECT_FALSE(oxtest::FileExists(root));
    // Had the walk entered the link, this file would have been deleted before the folder was
    // moved.
    EXPECT_TRUE(oxtest::FileExists(dir / L"target\\precious.txt")) << "what the link points to is kept";
    bool linkRemovedAsItself = false;
    // Looks for the link's exact path among the removals, since the root going away does not by
    // itself show how the link was handled.
    for (const std::wstring& removed : gRemoved)
        linkRemovedAsItself = linkRemovedAsItself || removed == root + L"\\link";
    EXPECT_TRUE(linkRemovedAsItself);
}

}  // namespace
