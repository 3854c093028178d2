// Which file is the package's banner picture: the one the script's SetupInfo
// names in Banner (a path inside the package), else the package's usual
// place for it.
#pragma once

#include <stddef.h>

class COxSetupExec;

// Where the usual banner picture lies below the work directory.
extern const wchar_t kOxDefaultBannerPath[];

// True and the full path (MAX_PATH units) when there is a picture to show;
// false and a line for the log that says why there is none.
bool OxBannerPicturePath(const COxSetupExec& exec, wchar_t* path, wchar_t* why, size_t whyCapacity);
