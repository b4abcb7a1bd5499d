// LxSkipHole: a sparse file's holes are read as zeros without ever being stored, so a search
// for bytes that are not all zero jumps over them instead of reading them.
#include "platform/calls/filehandles.h"
#include "platform/calls/internal.h"
#include "platform/os2.h"

#include "platform/testhooks.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {

ULONG slowSearchMs = 0;  // LxTestSlowSearches

}  // namespace

void LxTestSlowSearches(ULONG milliseconds) { slowSearchMs = milliseconds; }

APIRET LxSkipHole(HFILE hf, ULONGLONG* pulPosition) {
    if (slowSearchMs != 0) {
        timespec pause{time_t(slowSearchMs / 1000), long(slowSearchMs % 1000) * 1'000'000};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {}
    }
    const int fd = lx::descriptorOf(hf);
    if (fd < 0) return ERROR_INVALID_HANDLE;
    if (pulPosition == nullptr) return ERROR_INVALID_PARAMETER;
    lx::DataExtent& extent = *lx::extentOf(hf);
    const off_t data = lseek(fd, off_t(extent.position), SEEK_DATA);
    if (data < 0) {
        // Past the last data (ENXIO); a file system that cannot tell has no holes to skip.
        if (errno == ENXIO) return ERROR_HANDLE_EOF;
        if (errno != EINVAL && errno != EOPNOTSUPP) return lx::fromErrno(errno);
        *pulPosition = extent.position;
        return NO_ERROR;
    }
    extent.position = ULONGLONG(data);
    *pulPosition = extent.position;
    return NO_ERROR;
}
