// The platform calls the deferred delete and the tree delete go through, so a
// test can make them fail or report what Wine cannot produce.
#include "actions/fs/ox_fs_internal.h"

namespace {

OxFsPlatform& current()
{
    static OxFsPlatform platform = OxFsDefaultPlatform();
    return platform;
}

}  // namespace

const OxFsPlatform& OxFsDefaultPlatform()
{
    static const OxFsPlatform platform = {GetTempFileNameW, FindFirstFileW, FindNextFileW, RemoveDirectoryW};
    return platform;
}

void OxFsSetPlatform(const OxFsPlatform& platform)
{
    current() = platform;
}

const OxFsPlatform& OxFsPlatformInUse()
{
    return current();
}
