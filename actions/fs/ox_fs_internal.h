// Shared between the sources of the file-system helpers; not for callers.
#pragma once

#include <string>

#include "actions/fs/ox_fs.h"

const OxFsPlatform& OxFsPlatformInUse();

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
