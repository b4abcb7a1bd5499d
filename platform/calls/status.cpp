// FILESTATUS3 from a Linux status: the one conversion behind DosQueryPathInfo, DosFindFirst
// and DosQueryFileInfo, so the three always agree.
#include "platform/calls/internal.h"
#include "platform/calls/times.h"

#include <fcntl.h>

#include <cerrno>

namespace lx {

void fillStatus(const struct statx& status, ULONG storedBits, FILESTATUS3& out) {
    const bool hasBirth = (status.stx_mask & STATX_BTIME) != 0;
    const LocalStamps local;
    local.pack(hasBirth ? status.stx_btime.tv_sec : status.stx_mtime.tv_sec, out.fdateCreation, out.ftimeCreation);
    local.pack(status.stx_atime.tv_sec, out.fdateLastAccess, out.ftimeLastAccess);
    local.pack(status.stx_mtime.tv_sec, out.fdateLastWrite, out.ftimeLastWrite);
    out.cbFile = status.stx_size;
    out.cbFileAlloc = status.stx_blocks * 512;
    ULONG attributes = storedBits & (FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED);
    if (S_ISDIR(status.stx_mode)) attributes |= FILE_DIRECTORY;
    // A link's own permission bits mean nothing: it is never read-only.
    if (!S_ISLNK(status.stx_mode) && (status.stx_mode & S_IWUSR) == 0) attributes |= FILE_READONLY;
    out.attrFile = attributes;
}

APIRET statusOfFd(int fd, FILESTATUS3& out) {
    struct statx status {};
    if (retryInterrupted([&] { return statx(fd, "", AT_EMPTY_PATH, kStatusMask, &status); }) != 0)
        return fromErrno(errno);
    fillStatus(status, storedAttributesOfFd(fd), out);
    return NO_ERROR;
}

}  // namespace lx
