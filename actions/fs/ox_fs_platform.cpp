// The platform calls the deferred delete and the tree delete go through, so a
// test can make them fail or report what Wine cannot produce.
#include "actions/fs/ox_fs_internal.h"
#include "support/ox_directory_tree_calls.h"

namespace {

// Namespace-scope objects rather than function-local statics: a guarded
// static would pull the threads runtime into the installer stub.
const OxFsPlatform g_default = {GetTempFileNameW, FindFirstFileW, FindNextFileW, RemoveDirectoryW,
                                 GetFileAttributesW, OxFsFinalPath, CreateDirectoryW};
OxFsPlatform g_current = g_default;

}  // namespace

const OxFsPlatform& OxFsDefaultPlatform()
{
    return g_default;
}

void OxFsSetPlatform(const OxFsPlatform& platform)
{
    g_current = platform;
    // The directory-tree helper sits below this folder, with the two calls
    // of this seam it makes as a seam of its own.
    OxSetDirectoryTreeCalls({platform.getFileAttributes, platform.createDirectory});
}

const OxFsPlatform& OxFsPlatformInUse()
{
    return g_current;
}
