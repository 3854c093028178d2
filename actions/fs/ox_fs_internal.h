// Shared between the sources of the file-system helpers; not for callers.
#pragma once

#include <functional>
#include <string>

#include "actions/fs/ox_fs.h"

const OxFsPlatform& OxFsPlatformInUse();

// Lists a folder through the seam and hands each entry but "." and ".." to
// visit, with its full path: the folder, a backslash unless the folder ends
// with one, the name; a null path when that would not fit MAX_PATH (a cut
// name would be some other file). visit answers false to end the walk.
// Answers ERROR_FILENAME_EXCED_RANGE when the folder's pattern does not fit,
// the listing's error when it cannot start (the call is noted), else OX_OK:
// what the entries came to is the visitor's to keep.
using OxFolderVisitor = std::function<bool(const WIN32_FIND_DATAW& entry, const wchar_t* path)>;
uint32_t OxWalkFolder(const wchar_t* folder, const OxFolderVisitor& visit);

// Bounded path building: false when the text would be cut (the caller then
// answers ERROR_FILENAME_EXCED_RANGE instead of acting on another path).
bool OxPathFormat(wchar_t* destination, size_t capacity, const wchar_t* format, ...);

// A folder path for the tree copy: '/' read as a backslash, a doubled
// backslash as one (except the pair that opens a network path), ending with a
// backslash. False when it does not fit.
bool OxNormalizeFolderPath(const wchar_t* path, wchar_t* normal, size_t capacity);

// Where a path leads: the final path of an open handle (through links, short
// names and prefix forms), empty when it cannot be opened or the system has
// no such call. The default of the seam's finalPath.
std::wstring OxFsFinalPath(const wchar_t* path);

// Truth value: a folder on the way to path (a drive or share root excluded,
// the last part itself excluded) is a link (any reparse point).
bool OxPathPassesThroughLink(const wchar_t* path);
