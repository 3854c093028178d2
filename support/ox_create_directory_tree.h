// Creates every missing directory on a path.
#pragma once

#include <stdint.h>

// A path that contains a dot anywhere counts as a file path: only the part up
// to its last backslash is created (so C:\A.1\B creates C:\A.1 alone). Any
// other path is created whole. A caller that knows it passes a directory ends
// the path with a backslash, which keeps that rule from cutting off a last
// part without a dot (an extensionless name such as LICENSE).
//
// 0 when every directory exists afterwards; OX_E_INVALID_ARG for a missing
// path or one shorter than 4 characters; otherwise the error of the first
// CreateDirectoryW that failed.
uint32_t OxCreateDirectoryTree(const wchar_t* path);
