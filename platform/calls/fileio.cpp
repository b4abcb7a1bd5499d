// Reading, writing, positioning, flushing and closing the files that DosOpen opened.
#include "platform/calls/filehandles.h"
#include "platform/calls/internal.h"
#include "platform/os2.h"
#include "platform/testhooks.h"
#include "platform/walk/held.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>

namespace {

ULONG slowWriteMs = 0;  // LxTestSlowWrites

void waitBeforeWriting() {
    if (slowWriteMs == 0) return;
    timespec pause{time_t(slowWriteMs / 1000), long(slowWriteMs % 1000) * 1'000'000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {}
}

// The handle is known to be open here, so EBADF can only mean the wrong direction: reading a
// handle opened for writing only, or the reverse.
APIRET transferError(int error) { return error == EBADF ? ERROR_ACCESS_DENIED : lx::fromErrno(error); }

}  // namespace

APIRET DosClose(HFILE hFile) {
    int fd = lx::takeOpenFile(hFile);
    if (fd < 0) return ERROR_INVALID_HANDLE;
    // Linux frees the descriptor even when close reports an interruption; a write-back error
    // (EIO, a full network disk) is the caller's to know.
    if (close(fd) != 0 && errno != EINTR) return lx::fromErrno(errno);
    return NO_ERROR;
}

// Reads until the count is there or the data ends, so that from a file a short count always
// means the end. A read that ends short where the file's data ended when it was opened is
// taken for the end without a further read that would return nothing (a small file costs one
// read). A pipe (an input list) has no known end: it gives what has arrived, once there is
// something, so that names are taken as they come.
APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, ULONG* pcbActual) {
    int fd = lx::descriptorOf(hFile);
    if (fd < 0) return ERROR_INVALID_HANDLE;
    if (pcbActual == nullptr || (pBuffer == nullptr && cbRead > 0)) return ERROR_INVALID_PARAMETER;
    lx::DataExtent& extent = *lx::extentOf(hFile);
    char* buffer = static_cast<char*>(pBuffer);
    ULONG done = 0;
    APIRET rc = NO_ERROR;
    while (done < cbRead) {
        const ULONG asked = cbRead - done;
        ssize_t got = read(fd, buffer + done, asked);
        if (got > 0) {
            done += ULONG(got);
            if (ULONG(got) < asked && extent.position + done >= extent.end) break;
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            rc = transferError(errno);
            break;
        }
    }
    extent.position += done;
    *pcbActual = done;
    return rc;
}

void LxTestSlowWrites(ULONG milliseconds) { slowWriteMs = milliseconds; }

APIRET DosWrite(HFILE hFile, const void* pBuffer, ULONG cbWrite, ULONG* pcbActual) {
    if (lx::changesRefused()) return ERROR_WRITE_PROTECT;
    int fd = lx::descriptorOf(hFile);
    if (fd < 0) return ERROR_INVALID_HANDLE;
    lx::noteChange();
    if (pcbActual == nullptr || (pBuffer == nullptr && cbWrite > 0)) return ERROR_INVALID_PARAMETER;
    waitBeforeWriting();
    const char* buffer = static_cast<const char*>(pBuffer);
    ULONG done = 0;
    APIRET rc = NO_ERROR;
    while (done < cbWrite && rc == NO_ERROR) {
        ssize_t put = write(fd, buffer + done, cbWrite - done);
        if (put > 0)
            done += ULONG(put);
        else if (put == 0)
            rc = ERROR_DISK_FULL;
        else if (errno != EINTR)
            rc = transferError(errno);
    }
    lx::DataExtent& extent = *lx::extentOf(hFile);
    extent.position += done;
    if (extent.position > extent.end) extent.end = extent.position;
    *pcbActual = done;
    return rc;
}

APIRET DosSetFilePtr(HFILE hFile, LONGLONG ib, ULONG method, ULONGLONG* ibActual) {
    int fd = lx::descriptorOf(hFile);
    if (fd < 0) return ERROR_INVALID_HANDLE;
    int whence = 0;
    switch (method) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: return ERROR_INVALID_FUNCTION;
    }
    off_t position = lseek(fd, off_t(ib), whence);
    if (position < 0) return errno == EINVAL ? ERROR_NEGATIVE_SEEK : lx::fromErrno(errno);
    lx::extentOf(hFile)->position = ULONGLONG(position);
    if (ibActual != nullptr) *ibActual = ULONGLONG(position);
    return NO_ERROR;
}

APIRET DosResetBuffer(HFILE hFile) {
    int fd = lx::descriptorOf(hFile);
    if (fd < 0) return ERROR_INVALID_HANDLE;
    if (lx::retryInterrupted([&] { return fdatasync(fd); }) != 0) return lx::fromErrno(errno);
    return NO_ERROR;
}

// Only a new handle: OS/2's replacing of a given handle has no caller here.
APIRET DosDupHandle(HFILE hFile, HFILE* pHfile) {
    int fd = lx::descriptorOf(hFile);
    if (fd < 0) return ERROR_INVALID_HANDLE;
    if (pHfile == nullptr || *pHfile != HFILE_NEW) return ERROR_INVALID_PARAMETER;
    lx::Descriptor copy(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!copy.valid()) return lx::fromErrno(errno);
    const HFILE handle = lx::addOpenFile(copy.get(), *lx::extentOf(hFile));
    if (handle == 0) return ERROR_TOO_MANY_OPEN_FILES;
    copy.release();
    *pHfile = handle;
    return NO_ERROR;
}
