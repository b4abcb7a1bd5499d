// LxReadData: a content search reads the stored data of a file as far as the size it had when
// it was opened. A sparse file's holes are read as zeros without ever being stored, so a search
// for bytes that are not all zero jumps over them instead of reading them.
#include "platform/calls/filehandles.h"
#include "platform/calls/internal.h"
#include "platform/os2.h"

#include "platform/testhooks.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

ULONG slowSearchMs = 0;  // LxTestSlowSearches

void waitBeforeReading() {
    if (slowSearchMs == 0) return;
    timespec pause{time_t(slowSearchMs / 1000), long(slowSearchMs % 1000) * 1'000'000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {}
}

}  // namespace

void LxTestSlowSearches(ULONG milliseconds) { slowSearchMs = milliseconds; }

APIRET LxReadData(HFILE hf, PVOID pBuffer, ULONG cbRead, ULONG* pcbActual, bool* pfAfterHole) {
    waitBeforeReading();
    const int fd = lx::descriptorOf(hf);
    if (fd < 0) return ERROR_INVALID_HANDLE;
    if (pBuffer == nullptr || pcbActual == nullptr || pfAfterHole == nullptr) return ERROR_INVALID_PARAMETER;
    *pcbActual = 0;
    *pfAfterHole = false;
    lx::DataExtent& extent = *lx::extentOf(hf);
    if (extent.position >= extent.end) return ERROR_HANDLE_EOF;
    off_t data = lseek(fd, off_t(extent.position), SEEK_DATA);
    if (data < 0) {
        // Past the last data (ENXIO); a file system that cannot tell has no holes to skip.
        if (errno == ENXIO) return ERROR_HANDLE_EOF;
        if (errno != EINVAL && errno != EOPNOTSUPP) return lx::fromErrno(errno);
        data = off_t(extent.position);
    }
    // Data written beyond the size the file was opened with is another writer's, not the
    // file's as it was opened.
    if (ULONGLONG(data) >= extent.end) return ERROR_HANDLE_EOF;
    *pfAfterHole = ULONGLONG(data) != extent.position;
    extent.position = ULONGLONG(data);
    const ULONG asked = ULONG(std::min<ULONGLONG>(cbRead, extent.end - extent.position));
    return DosRead(hf, pBuffer, asked, pcbActual);
}
