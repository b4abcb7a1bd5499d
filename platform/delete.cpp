// DosDelete, DosForceDelete and DosDeleteDir. Deleting a file never removes a directory, and
// deleting a link removes the link, never what it points to.
#include "platform/internal.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

APIRET unlinkResolved(PCSZ path) {
    lx::ResolvedPath entry;
    if (APIRET rc = lx::resolvePath(path, entry)) return rc;
    if (!entry.exists) return ERROR_FILE_NOT_FOUND;
    if (S_ISDIR(entry.status.stx_mode)) return ERROR_ACCESS_DENIED;
    return unlink(entry.linuxPath.c_str()) == 0 ? NO_ERROR : lx::fromErrno(errno);
}

// A name spelled as on disk is removed with one system call; only when it is not found as
// spelled is it looked up with the other spellings of its components. unlink(2) refuses a
// directory itself (EISDIR, code 5).
APIRET deleteFile(PCSZ path) {
    // Kept from call to call, so that deleting file after file allocates nothing.
    thread_local lx::LexicalPath lexical;
    thread_local std::string linuxPath;
    if (APIRET rc = lx::parsePath(path, lexical)) return rc;
    if (lexical.below.empty()) return ERROR_ACCESS_DENIED;  // the drive's root
    lx::linuxPathOf(lexical, linuxPath);
    if (unlink(linuxPath.c_str()) == 0) return NO_ERROR;
    if (errno != ENOENT && errno != ENOTDIR) return lx::fromErrno(errno);
    return unlinkResolved(path);
}

bool isWorkingDirectory(const struct statx& status) {
    struct statx working {};
    return statx(AT_FDCWD, ".", 0, STATX_INO, &working) == 0 && working.stx_ino == status.stx_ino &&
           working.stx_dev_major == status.stx_dev_major && working.stx_dev_minor == status.stx_dev_minor;
}

}  // namespace

APIRET DosDelete(PCSZ pszFile) {
    if (pszFile == nullptr) return ERROR_INVALID_PARAMETER;
    return deleteFile(pszFile);
}

// Linux keeps no deleted files for recovery, so both calls are the same.
APIRET DosForceDelete(PCSZ pszFile) {
    if (pszFile == nullptr) return ERROR_INVALID_PARAMETER;
    return deleteFile(pszFile);
}

// As on OS/2, neither a drive's root nor the process's current directory is ever removed
// (Linux itself would remove both when empty).
APIRET DosDeleteDir(PCSZ pszDir) {
    if (pszDir == nullptr) return ERROR_INVALID_PARAMETER;
    lx::ResolvedPath entry;
    if (APIRET rc = lx::resolvePath(pszDir, entry)) return rc;
    if (!entry.exists || !S_ISDIR(entry.status.stx_mode)) return ERROR_PATH_NOT_FOUND;
    if (entry.linuxPath == entry.driveRoot) return ERROR_ACCESS_DENIED;
    if (isWorkingDirectory(entry.status)) return ERROR_CURRENT_DIRECTORY;
    if (rmdir(entry.linuxPath.c_str()) == 0) return NO_ERROR;
    return errno == EEXIST ? ERROR_DIR_NOT_EMPTY : lx::fromErrno(errno);
}
