#include "actions/fs/ox_create_directory_tree.h"

#include <windows.h>
#include <shlwapi.h>

#include <string>

#include "engine/result_codes.h"

namespace {

// The directory part of the path, always ending with a backslash.
std::wstring DirectoryPartOf(const std::wstring& path)
{
    if (path.find(L'.') != std::wstring::npos) {
        size_t lastBackslash = path.rfind(L'\\');
        if (lastBackslash == std::wstring::npos)
            return path + L'\\';
        return path.substr(0, lastBackslash + 1);
    }
    if (path.back() == L'\\')
        return path;
    return path + L'\\';
}

// Creates the directory unless something of that name is already there.
uint32_t EnsureDirectory(const std::wstring& path)
{
    if (PathFileExistsW(path.c_str()))
        return OX_OK;
    if (!CreateDirectoryW(path.c_str(), NULL))
        return GetLastError();
    return OX_OK;
}

}  // namespace

uint32_t OxCreateDirectoryTree(const wchar_t* path)
{
    if (!path || wcslen(path) < 4)
        return OX_E_INVALID_ARG;

    // The whole text is kept: cutting a long path to a fixed buffer would
    // create a different, shorter directory than the one asked for.
    const std::wstring directory = DirectoryPartOf(path);
    // Most calls ask for a folder that is there already (an extraction asks
    // for every file's parent): one look answers them, instead of one per
    // part of the path.
    if (PathFileExistsW(directory.c_str()))
        return OX_OK;
    for (size_t at = directory.find(L'\\'); at != std::wstring::npos;
         at = directory.find(L'\\', at + 1)) {
        uint32_t rc = EnsureDirectory(directory.substr(0, at));
        if (rc != OX_OK)
            return rc;
    }
    return EnsureDirectory(directory);
}
