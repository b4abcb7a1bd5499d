// Shared inside platform/ only: how an OS/2 path becomes a Linux path, and how errno becomes an
// OS/2 result code. The programs never include this header.
#pragma once

#include "platform/os2.h"

#include <string>

namespace lx {

// An OS/2 path resolved onto the Linux file system.
struct ResolvedPath {
    std::string linuxPath;  // absolute Linux path of the named entry
    std::string driveRoot;  // the Linux directory that is the drive's root, no trailing slash
                            // except for "/" itself
    char driveLetter = 0;   // upper case, 'A'..'Z'
    bool exists = false;    // the last component was found (lstat succeeded)
};

// Resolves an OS/2 path (drive optional, `\` or `/` separators, relative to the drive's current
// directory when it does not begin with a separator). `.` and `..` are resolved here, never by
// the kernel, and `..` at a drive's root stays there. Each component resolves to the entry of
// exactly that name, else to one that differs only in ASCII letter case (the first in byte
// order). A missing last component is no error: the result names it as typed, with `exists`
// false. Missing or non-directory intermediate components give ERROR_PATH_NOT_FOUND; a drive
// that is not mapped gives ERROR_INVALID_DRIVE.
APIRET resolvePath(PCSZ os2Path, ResolvedPath& out);

// errno to an OS/2 result code (EACCES/EPERM/EISDIR -> 5, ENOENT -> 2, ENOTDIR -> 3,
// EROFS -> 19, ENOSPC/EDQUOT -> 112, ENOMEM -> 8, EBUSY/ETXTBSY -> 32, ...).
APIRET fromErrno(int error);

}  // namespace lx
