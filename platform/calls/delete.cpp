// DosDelete, DosForceDelete and DosDeleteDir. Deleting a file never removes a directory, and
// deleting a link removes the link, never what it points to. While DELDIR is set, DosDelete
// keeps the file in the freedesktop.org Trash of its file system where there is one.
#include "platform/calls/filehandles.h"
#include "platform/calls/internal.h"
#include "platform/testhooks.h"
#include "platform/trash/trash.h"
#include "platform/walk/held.h"
#include "platform/walk/paths.h"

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
    const int rc =
        lx::retryInterrupted([&] { return lx::faulted(LX_FAULT_UNLINK) ? -1 : unlinkat(directory, name, 0); });
    return rc == 0 ? NO_ERROR : lx::fromErrno(errno);
}

APIRET deleteLocated(PCSZ path) {
    thread_local lx::Entry entry;
    if (APIRET rc = lx::locate(path, entry)) return rc;
    if (!entry.resolved.exists) return ERROR_FILE_NOT_FOUND;
    if (S_ISDIR(entry.resolved.status.stx_mode)) return ERROR_ACCESS_DENIED;
    return deleteEntry(entry.directory, entry.name.c_str());
}

// A name that a file was moved to, or that may have changed since its search listed it, is
// unlinked only while it still holds that file: looked at right before the unlink. A status
// that this thread did not read itself just now (read ahead by a helper, or before the file's
// content was searched) is no such look: the name is read again.
APIRET deleteChecked(PCSZ path) {
    thread_local lx::Entry entry;
    if (APIRET rc = lx::locate(path, entry)) return rc;
    if (entry.answeredFromListing && !entry.held->recent.readHere) {
        if (APIRET rc = lx::lookNow(entry)) return rc;
    }
    if (!entry.resolved.exists) return ERROR_FILE_NOT_FOUND;
    if (!entry.holdsExpected()) return ERROR_ENTRY_CHANGED;
    if (S_ISDIR(entry.resolved.status.stx_mode)) return ERROR_ACCESS_DENIED;
    lx::atStep(LX_STEP_CHECKED, entry);
    lx::noteUnlinkOf(entry.resolved.status);
    const APIRET rc = deleteEntry(entry.directory, entry.name.c_str());
    if (rc == NO_ERROR) lx::unbindMoved(entry);
    return rc;
}

// A name spelled as on disk is removed with one system call, relative to the directory a walk
// holds open when it lies in one; only when it is not found as spelled is it looked up with
// the other spellings of its components (outside every held directory).
APIRET deleteFile(PCSZ path) {
    // Kept from call to call, so that deleting file after file allocates nothing.
    thread_local lx::Entry entry;
    if (APIRET rc = lx::locate(path, entry, false)) return rc;
    if (entry.checkedBeforeUnlink()) return deleteChecked(path);
    // What the walk was told of this name a moment ago says whether the unlink can reach
    // another name: unknown counts as a change that can.
    if (const lx::ListedEntry* known = entry.freshListing())
        lx::noteUnlinkOf(known->status);
    else
        lx::noteChange();
    APIRET rc = NO_ERROR;
    if (entry.held != nullptr) {
        rc = deleteEntry(entry.directory, entry.name.c_str());
        // A listed name that has gone is gone: no other spelling stands in for it.
        return rc;
    }
    thread_local lx::LexicalPath lexical;
    thread_local std::string linuxPath;
    if (APIRET parsed = lx::parsePath(path, lexical)) return parsed;
    if (lexical.below.empty()) return ERROR_ACCESS_DENIED;  // the drive's root
    lx::linuxPathOf(lexical, linuxPath);
    rc = deleteEntry(AT_FDCWD, linuxPath.c_str());
    if (rc != ERROR_FILE_NOT_FOUND && rc != ERROR_PATH_NOT_FOUND) return rc;
    return deleteLocated(path);
}

// The entry goes into the trash when its file system has a usable one, else it is unlinked as
// without DELDIR. Only the entry that was listed (or checked) under the name is moved or
// unlinked; a failure on the way into a usable trash keeps the file where it is.
APIRET keepOrUnlink(const lx::Entry& entry, int directory, const char* name, std::string_view directoryPath) {
    lx::PinnedEntry pinned;
    if (APIRET rc = pinned.open(entry)) return rc == ERROR_ACCESS_DENIED ? ERROR_ENTRY_CHANGED : rc;
    if (S_ISDIR(pinned.status().stx_mode)) return ERROR_ACCESS_DENIED;
    switch (lx::moveToTrash(directory, name, pinned.status(), directoryPath)) {
    case lx::Trashed::Moved: lx::unbindMoved(entry); return NO_ERROR;
    case lx::Trashed::Changed: return ERROR_ENTRY_CHANGED;
    case lx::Trashed::Gone: return ERROR_FILE_NOT_FOUND;
    case lx::Trashed::Failed: return ERROR_NOT_TRASHED;
    case lx::Trashed::NoTrash: break;
    }
    const APIRET rc = deleteEntry(directory, name);
    if (rc == NO_ERROR) lx::unbindMoved(entry);
    return rc;
}

// The file is reached as every deletion reaches it: within a directory that a walk holds open,
// through that descriptor; any other name through the directory that holds it, opened once, so
// that the move into the trash and the unlink that may replace it act on the same directory.
APIRET deleteKeeping(PCSZ path) {
    thread_local lx::Entry entry;
    if (APIRET rc = lx::locate(path, entry)) return rc;
    lx::noteChange();
    if (!entry.resolved.exists) return ERROR_FILE_NOT_FOUND;
    if (S_ISDIR(entry.resolved.status.stx_mode)) return ERROR_ACCESS_DENIED;
    if (entry.held != nullptr) return keepOrUnlink(entry, entry.directory, entry.name.c_str(), {});
    const std::string& linuxPath = entry.resolved.linuxPath;
    if (linuxPath == entry.resolved.driveRoot) return ERROR_ACCESS_DENIED;
    const std::size_t slash = linuxPath.rfind('/');
    const std::string directoryPath = slash == 0 ? std::string("/") : linuxPath.substr(0, slash);
    lx::Descriptor directory(open(directoryPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) return lx::fromErrno(errno);
    return keepOrUnlink(entry, directory.get(), linuxPath.c_str() + slash + 1, directoryPath);
}

bool isWorkingDirectory(const struct statx& status) {
    const struct statx* working = lx::workingDirectory();
    return working != nullptr && working->stx_ino == status.stx_ino && working->stx_dev_major == status.stx_dev_major &&
           working->stx_dev_minor == status.stx_dev_minor;
}

}  // namespace

APIRET DosDelete(PCSZ pszFile) {
    if (lx::changesRefused()) return ERROR_WRITE_PROTECT;
    if (pszFile == nullptr) return ERROR_INVALID_PARAMETER;
    return lx::trashRequested() ? deleteKeeping(pszFile) : deleteFile(pszFile);
}

// Never kept for recovery, so that an overwritten file never lands in a trash.
APIRET DosForceDelete(PCSZ pszFile) {
    if (lx::changesRefused()) return ERROR_WRITE_PROTECT;
    if (pszFile == nullptr) return ERROR_INVALID_PARAMETER;
    return deleteFile(pszFile);
}

// As on OS/2, neither a drive's root nor the process's current directory is ever removed
// (Linux itself would remove both when empty). A directory that a walk listed is removed only
// while its name still holds the directory listed, looked at right before: its removal comes
// after the walk of all it held, so no status read before that walk stands for the look.
APIRET DosDeleteDir(PCSZ pszDir) {
    if (lx::changesRefused()) return ERROR_WRITE_PROTECT;
    if (pszDir == nullptr) return ERROR_INVALID_PARAMETER;
    thread_local lx::Entry entry;
    if (APIRET rc = lx::locate(pszDir, entry)) return rc;
    if (APIRET rc = lx::lookNow(entry)) return rc;
    if (!entry.resolved.exists || !S_ISDIR(entry.resolved.status.stx_mode)) return ERROR_PATH_NOT_FOUND;
    if (entry.held == nullptr && entry.resolved.linuxPath == entry.resolved.driveRoot) return ERROR_ACCESS_DENIED;
    if (!entry.holdsExpected()) return ERROR_ENTRY_CHANGED;
    if (isWorkingDirectory(entry.resolved.status)) return ERROR_CURRENT_DIRECTORY;
    lx::atStep(LX_STEP_CHECKED, entry);
    lx::noteChangeOfNameOnly();
    // unlinkat never follows a link: a directory swapped for one is not removed, nor its target.
    if (lx::retryInterrupted([&] { return unlinkat(entry.directory, entry.name.c_str(), AT_REMOVEDIR); }) == 0)
        return NO_ERROR;
    return errno == EEXIST ? ERROR_DIR_NOT_EMPTY : lx::fromErrno(errno);
}
