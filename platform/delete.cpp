// DosDelete, DosForceDelete and DosDeleteDir. Deleting a file never removes a directory, and
// deleting a link removes the link, never what it points to. While DELDIR is set, DosDelete
// keeps the file in the freedesktop.org Trash of its file system where there is one.
#include "platform/filehandles.h"
#include "platform/held.h"
#include "platform/internal.h"
#include "platform/paths.h"
#include "platform/trash.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace {

// The one place where a file goes: `name` within the open directory `directory` (or an
// absolute path with AT_FDCWD). unlinkat(2) never follows a link and refuses a directory
// (EISDIR, code 5).
APIRET deleteEntry(int directory, const char* name) {
    return lx::retryInterrupted([&] { return unlinkat(directory, name, 0); }) == 0 ? NO_ERROR : lx::fromErrno(errno);
}

APIRET deleteLocated(PCSZ path) {
    thread_local lx::Entry entry;
    if (APIRET rc = lx::locate(path, entry)) return rc;
    if (!entry.resolved.exists) return ERROR_FILE_NOT_FOUND;
    if (S_ISDIR(entry.resolved.status.stx_mode)) return ERROR_ACCESS_DENIED;
    return deleteEntry(entry.directory, entry.name.c_str());
}

// A name spelled as on disk is removed with one system call, relative to the directory a walk
// holds open when it lies in one; only when it is not found as spelled is it looked up with
// the other spellings of its components.
APIRET deleteFile(PCSZ path) {
    lx::noteChange();
    // Kept from call to call, so that deleting file after file allocates nothing.
    thread_local lx::Entry entry;
    if (APIRET rc = lx::locate(path, entry, false)) return rc;
    APIRET rc = NO_ERROR;
    if (entry.held != nullptr) {
        rc = deleteEntry(entry.directory, entry.name.c_str());
    } else {
        thread_local lx::LexicalPath lexical;
        thread_local std::string linuxPath;
        if (APIRET parsed = lx::parsePath(path, lexical)) return parsed;
        if (lexical.below.empty()) return ERROR_ACCESS_DENIED;  // the drive's root
        lx::linuxPathOf(lexical, linuxPath);
        rc = deleteEntry(AT_FDCWD, linuxPath.c_str());
    }
    if (rc != ERROR_FILE_NOT_FOUND && rc != ERROR_PATH_NOT_FOUND) return rc;
    return deleteLocated(path);
}

// The entry `name` of an open directory goes into the trash when one can take it, else it is
// unlinked there as without DELDIR.
APIRET keepOrUnlinkAt(int directory, const char* name, std::string_view directoryPath) {
    struct statx entry {};
    if (lx::retryInterrupted([&] { return statx(directory, name, AT_SYMLINK_NOFOLLOW, lx::kStatusMask, &entry); }) != 0)
        return lx::fromErrno(errno);
    if (S_ISDIR(entry.stx_mode)) return ERROR_ACCESS_DENIED;
    if (lx::moveToTrash(directory, name, entry, directoryPath) == NO_ERROR) return NO_ERROR;
    return deleteEntry(directory, name);
}

// The file is reached as every deletion reaches it: within a directory that a walk holds open,
// through that descriptor; any other name through the directory that holds it, opened once, so
// that the move into the trash and the unlink that may replace it act on the same directory.
APIRET deleteKeeping(PCSZ path) {
    lx::noteChange();
    thread_local lx::Entry entry;
    if (APIRET rc = lx::locate(path, entry)) return rc;
    if (!entry.resolved.exists) return ERROR_FILE_NOT_FOUND;
    if (S_ISDIR(entry.resolved.status.stx_mode)) return ERROR_ACCESS_DENIED;
    if (entry.held != nullptr) return keepOrUnlinkAt(entry.directory, entry.name.c_str(), {});
    const std::string& linuxPath = entry.resolved.linuxPath;
    if (linuxPath == entry.resolved.driveRoot) return ERROR_ACCESS_DENIED;
    const std::size_t slash = linuxPath.rfind('/');
    const std::string directoryPath = slash == 0 ? std::string("/") : linuxPath.substr(0, slash);
    lx::Descriptor directory(open(directoryPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) return lx::fromErrno(errno);
    return keepOrUnlinkAt(directory.get(), linuxPath.c_str() + slash + 1, directoryPath);
}

bool isWorkingDirectory(const struct statx& status) {
    const struct statx* working = lx::workingDirectory();
    return working != nullptr && working->stx_ino == status.stx_ino && working->stx_dev_major == status.stx_dev_major &&
           working->stx_dev_minor == status.stx_dev_minor;
}

}  // namespace

APIRET DosDelete(PCSZ pszFile) {
    if (pszFile == nullptr) return ERROR_INVALID_PARAMETER;
    return lx::trashRequested() ? deleteKeeping(pszFile) : deleteFile(pszFile);
}

// Never kept for recovery, so that an overwritten file never lands in a trash.
APIRET DosForceDelete(PCSZ pszFile) {
    if (pszFile == nullptr) return ERROR_INVALID_PARAMETER;
    return deleteFile(pszFile);
}

// As on OS/2, neither a drive's root nor the process's current directory is ever removed
// (Linux itself would remove both when empty).
APIRET DosDeleteDir(PCSZ pszDir) {
    if (pszDir == nullptr) return ERROR_INVALID_PARAMETER;
    thread_local lx::Entry entry;
    if (APIRET rc = lx::locate(pszDir, entry)) return rc;
    if (!entry.resolved.exists || !S_ISDIR(entry.resolved.status.stx_mode)) return ERROR_PATH_NOT_FOUND;
    if (entry.held == nullptr && entry.resolved.linuxPath == entry.resolved.driveRoot) return ERROR_ACCESS_DENIED;
    if (isWorkingDirectory(entry.resolved.status)) return ERROR_CURRENT_DIRECTORY;
    lx::noteChange();
    // unlinkat never follows a link: a directory swapped for one is not removed, nor its target.
    if (lx::retryInterrupted([&] { return unlinkat(entry.directory, entry.name.c_str(), AT_REMOVEDIR); }) == 0)
        return NO_ERROR;
    return errno == EEXIST ? ERROR_DIR_NOT_EMPTY : lx::fromErrno(errno);
}
