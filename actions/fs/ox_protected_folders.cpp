// The folders a tree delete refuses. A script variable that comes out empty
// turns "$(dir)\Cache" into "\Cache" and "$(dir)" into "": the installer
// must then not remove a drive, a share or a folder of the system.
#include <windows.h>
#include <shlobj.h>
#include <userenv.h>

#include <string>
#include <vector>

#include "actions/fs/ox_fs_internal.h"

namespace {

bool startsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.compare(0, wcslen(prefix), prefix) == 0;
}

bool isSeparatorOrDot(wchar_t c)
{
    return c == L'\\' || c == L'.';
}

// "C:", "C:\", "C:\.", "c:\\" (after '/' became '\'): the drive itself.
bool namesDriveItself(const std::wstring& text)
{
    if (text.size() < 2 || text[1] != L':')
        return false;
    for (size_t i = 2; i < text.size(); ++i) {
        if (!isSeparatorOrDot(text[i]))
            return false;
    }
    return true;
}

std::wstring fullPathOf(const std::wstring& text)
{
    DWORD needed = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return text;
    std::wstring full(needed, L'\0');
    DWORD length = GetFullPathNameW(text.c_str(), needed, &full[0], nullptr);
    if (length == 0 || length >= needed)
        return text;
    full.resize(length);
    return full;
}

std::wstring longPathOf(const std::wstring& path)
{
    DWORD needed = GetLongPathNameW(path.c_str(), nullptr, 0);
    if (needed == 0)
        return path;
    std::wstring longPath(needed, L'\0');
    DWORD length = GetLongPathNameW(path.c_str(), &longPath[0], needed);
    if (length == 0 || length >= needed)
        return path;
    longPath.resize(length);
    return longPath;
}

// Full path, long names, '\' only, no \\?\ prefix, no trailing separator
// (but "c:\" keeps its own), lower case. Empty for a text that is the drive
// itself in a form GetFullPathNameW would read as the current folder.
std::wstring normalForm(const wchar_t* path)
{
    std::wstring text = path;
    for (wchar_t& c : text) {
        if (c == L'/')
            c = L'\\';
    }
    if (startsWith(text, L"\\\\?\\UNC\\") || startsWith(text, L"\\??\\UNC\\"))
        text = L"\\\\" + text.substr(8);
    else if (startsWith(text, L"\\\\?\\") || startsWith(text, L"\\??\\"))
        text = text.substr(4);
    if (namesDriveItself(text))
        return text.substr(0, 2) + L"\\";

    std::wstring normal = longPathOf(fullPathOf(text));
    while (normal.size() > 3 && (normal.back() == L'\\' || normal.back() == L'.')) {
        if (normal.back() == L'.' && normal[normal.size() - 2] != L'\\')
            break;
        normal.pop_back();
    }
    if (!normal.empty())
        CharLowerBuffW(&normal[0], static_cast<DWORD>(normal.size()));
    return normal;
}

// "c:\", "\\server", "\\server\share".
bool isRoot(const std::wstring& normal)
{
    if (normal.size() <= 3 && normal.size() >= 2 && normal[1] == L':')
        return true;
    if (startsWith(normal, L"\\\\")) {
        size_t server = normal.find(L'\\', 2);
        if (server == std::wstring::npos)
            return true;
        size_t share = normal.find(L'\\', server + 1);
        return share == std::wstring::npos || share + 1 == normal.size();
    }
    return false;
}

std::wstring parentOf(const std::wstring& normal)
{
    size_t cut = normal.find_last_of(L'\\');
    if (cut == std::wstring::npos)
        return std::wstring();
    return normal.substr(0, cut);
}

void addFolder(std::vector<std::wstring>* folders, const wchar_t* path)
{
    if (path && *path)
        folders->push_back(normalForm(path));
}

void addShellFolder(std::vector<std::wstring>* folders, int csidl)
{
    const DWORD types[] = {SHGFP_TYPE_CURRENT, SHGFP_TYPE_DEFAULT};
    for (DWORD type : types) {
        wchar_t path[MAX_PATH] = {};
        if (SUCCEEDED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_DONT_VERIFY, nullptr, type, path)))
            addFolder(folders, path);
    }
}

void addEnvironmentFolder(std::vector<std::wstring>* folders, const wchar_t* name)
{
    wchar_t path[MAX_PATH] = {};
    DWORD length = GetEnvironmentVariableW(name, path, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        addFolder(folders, path);
}

std::wstring replaceAll(std::wstring text, const std::wstring& from, const std::wstring& to)
{
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct ProtectedFolders {
    std::vector<std::wstring> exact;  // refused, and so is everything that holds one
    std::wstring usersRoot;           // its direct children are the profiles
};

ProtectedFolders collectProtectedFolders()
{
    ProtectedFolders result;
    std::vector<std::wstring>& folders = result.exact;
    wchar_t path[MAX_PATH] = {};
    UINT length = GetSystemWindowsDirectoryW(path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        std::wstring windows = path;
        addFolder(&folders, windows.c_str());
        addFolder(&folders, (windows + L"\\System32").c_str());
        addFolder(&folders, (windows + L"\\SysWOW64").c_str());
    }
    length = GetWindowsDirectoryW(path, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        addFolder(&folders, path);
    length = GetSystemDirectoryW(path, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        addFolder(&folders, path);
    length = GetSystemWow64DirectoryW(path, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        addFolder(&folders, path);

    const int csidls[] = {
        CSIDL_WINDOWS, CSIDL_SYSTEM, CSIDL_SYSTEMX86,
        CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86, CSIDL_PROGRAM_FILES_COMMON, CSIDL_PROGRAM_FILES_COMMONX86,
        CSIDL_COMMON_APPDATA, CSIDL_PROFILE, CSIDL_APPDATA,
        CSIDL_DESKTOP, CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY,
        CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS,
    };
    for (int csidl : csidls)
        addShellFolder(&folders, csidl);
    const wchar_t* variables[] = {
        L"SystemRoot", L"windir", L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432",
        L"CommonProgramFiles", L"CommonProgramFiles(x86)", L"CommonProgramW6432",
        L"ProgramData", L"ALLUSERSPROFILE", L"PUBLIC", L"USERPROFILE", L"APPDATA",
    };
    for (const wchar_t* name : variables)
        addEnvironmentFolder(&folders, name);

    // The 64-bit Program Files as the built-in folders name it from a 32-bit
    // process, and the public folder (the parent of the common desktop).
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES | CSIDL_FLAG_DONT_VERIFY, nullptr,
                                   SHGFP_TYPE_DEFAULT, path))) {
        addFolder(&folders, replaceAll(path, L"Program Files (x86)", L"Program Files").c_str());
    }
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_DESKTOPDIRECTORY | CSIDL_FLAG_DONT_VERIFY, nullptr,
                                   SHGFP_TYPE_DEFAULT, path))) {
        std::wstring publicFolder = parentOf(normalForm(path));
        if (!publicFolder.empty())
            folders.push_back(publicFolder);
    }

    DWORD size = MAX_PATH;
    if (GetProfilesDirectoryW(path, &size)) {
        result.usersRoot = normalForm(path);
    } else if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROFILE | CSIDL_FLAG_DONT_VERIFY, nullptr,
                                          SHGFP_TYPE_CURRENT, path))) {
        result.usersRoot = parentOf(normalForm(path));
    }
    if (!result.usersRoot.empty())
        folders.push_back(result.usersRoot);
    return result;
}

bool holds(const std::wstring& outer, const std::wstring& inner)
{
    if (inner.size() <= outer.size() || inner.compare(0, outer.size(), outer) != 0)
        return false;
    return outer.back() == L'\\' || inner[outer.size()] == L'\\';
}

}  // namespace

int OxIsProtectedFolder(const wchar_t* path)
{
    if (!path)
        return 0;
    std::wstring normal = normalForm(path);
    if (normal.empty() || isRoot(normal))
        return 1;
    ProtectedFolders folders = collectProtectedFolders();
    for (const std::wstring& folder : folders.exact) {
        if (folder.empty())
            continue;
        if (normal == folder || holds(normal, folder))
            return 1;
    }
    if (!folders.usersRoot.empty() && parentOf(normal) == folders.usersRoot)
        return 1;
    return 0;
}
