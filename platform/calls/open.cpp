// DosOpen: regular files only, by the open action and the open mode. A device, FIFO, socket,
// directory or link is refused before anything opens it, so no overwrite can write to a device
// and no content search can hang on a FIFO.
#include "platform/calls/eawrite.h"
#include "platform/calls/filehandles.h"
#include "platform/calls/internal.h"
#include "platform/calls/sharing.h"
#include "platform/os2.h"
#include "platform/testhooks.h"
#include "platform/walk/held.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <cerrno>

namespace {

constexpr ULONG kExistActionMask = 0x000F;
constexpr ULONG kNewActionMask = 0x00F0;
constexpr ULONG kAccessMask = 0x0007;
constexpr ULONG kShareMask = 0x0070;

struct OpenRequest {
    ULONG existAction = OPEN_ACTION_FAIL_IF_EXISTS;
    bool createIfNew = false;
    int accessFlags = O_RDONLY;
    bool denyWrite = false;
    bool writeThrough = false;

    bool writes() const { return accessFlags != O_RDONLY; }
    int flags() const { return accessFlags | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | (writeThrough ? O_DSYNC : 0); }
};

APIRET readRequest(ULONG openFlags, ULONG openMode, OpenRequest& request) {
    request.existAction = openFlags & kExistActionMask;
    ULONG newAction = openFlags & kNewActionMask;
    if (request.existAction > OPEN_ACTION_REPLACE_IF_EXISTS) return ERROR_INVALID_PARAMETER;
    if (newAction != OPEN_ACTION_FAIL_IF_NEW && newAction != OPEN_ACTION_CREATE_IF_NEW) return ERROR_INVALID_PARAMETER;
    request.createIfNew = newAction == OPEN_ACTION_CREATE_IF_NEW;
    if (request.existAction == OPEN_ACTION_FAIL_IF_EXISTS && !request.createIfNew) return ERROR_INVALID_PARAMETER;

    switch (openMode & kAccessMask) {
    case OPEN_ACCESS_READONLY: request.accessFlags = O_RDONLY; break;
    case OPEN_ACCESS_WRITEONLY: request.accessFlags = O_WRONLY; break;
    case OPEN_ACCESS_READWRITE: request.accessFlags = O_RDWR; break;
    default: return ERROR_INVALID_PARAMETER;
    }
    ULONG share = openMode & kShareMask;
    if (share < OPEN_SHARE_DENYREADWRITE || share > OPEN_SHARE_DENYNONE) return ERROR_INVALID_PARAMETER;
    request.denyWrite = share == OPEN_SHARE_DENYWRITE || share == OPEN_SHARE_DENYREADWRITE;
    request.writeThrough = (openMode & OPEN_FLAGS_WRITE_THROUGH) != 0;
    // Replacing cuts the file, which a handle that may only read cannot do.
    if (request.existAction == OPEN_ACTION_REPLACE_IF_EXISTS && !request.writes()) return ERROR_INVALID_PARAMETER;
    return NO_ERROR;
}

// A name that has turned into a link since it was resolved is refused like any link.
APIRET openError(int error) { return error == ELOOP ? ERROR_ACCESS_DENIED : lx::fromErrno(error); }

bool sameFile(const struct stat& opened, const struct statx& resolved) {
    return S_ISREG(opened.st_mode) && opened.st_ino == resolved.stx_ino &&
           opened.st_dev == makedev(resolved.stx_dev_major, resolved.stx_dev_minor);
}

APIRET setSize(int fd, ULONG cbFile) {
    const int rc =
        lx::retryInterrupted([&] { return lx::faulted(LX_FAULT_TRUNCATE) ? -1 : ftruncate(fd, off_t(cbFile)); });
    return rc == 0 ? NO_ERROR : lx::fromErrno(errno);
}

APIRET openExisting(const lx::Entry& path, const OpenRequest& request, ULONG cbFile, lx::Descriptor& file,
                    ULONG& action, ULONGLONG& size) {
    const struct statx& status = path.resolved.status;
    if (!S_ISREG(status.stx_mode)) return ERROR_ACCESS_DENIED;
    if (request.existAction == OPEN_ACTION_FAIL_IF_EXISTS) return ERROR_OPEN_FAILED;
    // The read-only attribute holds for root as well, as it did on OS/2.
    if (request.writes() && !(status.stx_mode & S_IWUSR)) return ERROR_ACCESS_DENIED;
    if (request.denyWrite && request.writes() && lx::openForWritingElsewhere(path.directory, path.name.c_str(), status))
        return ERROR_SHARING_VIOLATION;

    // O_NONBLOCK, so that a FIFO put in the name's place meanwhile cannot block the open; the
    // descriptor is then checked to be the regular file that was resolved.
    file.reset(
        lx::retryInterrupted([&] { return openat(path.directory, path.name.c_str(), request.flags() | O_NONBLOCK); }));
    if (!file.valid()) return openError(errno);
    struct stat opened {};
    if (fstat(file.get(), &opened) != 0) return lx::fromErrno(errno);
    // When a search listed this entry, the file opened must be the one it listed. O_NONBLOCK
    // stays: it changes nothing for a regular file.
    if (!sameFile(opened, status) || !sameFile(opened, path.expected())) return ERROR_ACCESS_DENIED;
    lx::atStep(LX_STEP_OPENED, path);
    size = ULONGLONG(opened.st_size);
    if (request.denyWrite && !request.writes() && lx::openForWritingElsewhere(file.get()))
        return ERROR_SHARING_VIOLATION;

    if (request.existAction == OPEN_ACTION_REPLACE_IF_EXISTS) {
        action = FILE_TRUNCATED;
        size = cbFile;
        return setSize(file.get(), cbFile);
    }
    action = FILE_EXISTED;
    return NO_ERROR;
}

APIRET createNew(const lx::Entry& path, const OpenRequest& request, ULONG cbFile, ULONG attributes,
                 lx::Descriptor& file, ULONG& action) {
    if (!request.createIfNew) return ERROR_FILE_NOT_FOUND;
    mode_t mode = (attributes & FILE_READONLY) ? 0444 : 0666;
    file.reset(lx::retryInterrupted(
        [&] { return openat(path.directory, path.name.c_str(), request.flags() | O_CREAT | O_EXCL, mode); }));
    if (!file.valid()) return openError(errno);
    action = FILE_CREATED;
    return cbFile > 0 ? setSize(file.get(), cbFile) : NO_ERROR;
}

}  // namespace

APIRET DosOpen(PCSZ pszFileName, HFILE* phf, ULONG* pulAction, ULONG cbFile, ULONG ulAttribute, ULONG fsOpenFlags,
               ULONG fsOpenMode, EAOP2* peaop2) {
    // Only reading a file that exists leaves everything as it was.
    if (lx::changesRefused() && ((fsOpenMode & 0x0007) != OPEN_ACCESS_READONLY ||
                                 (fsOpenFlags & (OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS)) != 0))
        return ERROR_WRITE_PROTECT;
    if (pszFileName == nullptr || phf == nullptr || pulAction == nullptr) return ERROR_INVALID_PARAMETER;
    OpenRequest request;
    APIRET rc = readRequest(fsOpenFlags, fsOpenMode, request);
    if (rc != NO_ERROR) return rc;
    // Kept from call to call: a content search opens file after file.
    thread_local lx::Entry path;
    rc = lx::locate(pszFileName, path);
    if (rc != NO_ERROR) return rc;
    if (request.writes()) lx::noteChange();
    lx::noteOpened(path);

    lx::Descriptor file;
    ULONG action = 0;
    ULONGLONG size = cbFile;
    rc = path.resolved.exists ? openExisting(path, request, cbFile, file, action, size)
                              : createNew(path, request, cbFile, ulAttribute, file, action);
    if (rc != NO_ERROR) return rc;
    // The EAs of DosOpen go to a file that is new or replaced, as on OS/2.
    if (peaop2 != nullptr && action != FILE_EXISTED) {
        rc = lx::writeEaList(file.get(), *peaop2);
        if (rc != NO_ERROR) return rc;
    }
    HFILE handle = lx::addOpenFile(file.get(), size);
    if (handle == 0) return ERROR_TOO_MANY_OPEN_FILES;
    file.release();
    *phf = handle;
    *pulAction = action;
    return NO_ERROR;
}
