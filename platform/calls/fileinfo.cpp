// What an open file tells of itself: its status, the same as DosQueryPathInfo gives for its
// name, and how many names share its data.
#include "platform/calls/filehandles.h"
#include "platform/calls/internal.h"
#include "platform/os2.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstring>

APIRET DosQueryFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf) {
    int fd = lx::descriptorOf(hf);
    if (fd < 0) return ERROR_INVALID_HANDLE;
    if (ulInfoLevel != FIL_STANDARD) return ERROR_INVALID_LEVEL;
    if (pInfo == nullptr) return ERROR_INVALID_PARAMETER;
    if (cbInfoBuf < sizeof(FILESTATUS3)) return ERROR_BUFFER_OVERFLOW;
    FILESTATUS3 status{};
    APIRET rc = lx::statusOfFd(fd, status);
    if (rc != NO_ERROR) return rc;
    std::memcpy(pInfo, &status, sizeof status);
    return NO_ERROR;
}

APIRET LxQueryFileLinkCount(HFILE hf, ULONG* pcLinks) {
    int fd = lx::descriptorOf(hf);
    if (fd < 0) return ERROR_INVALID_HANDLE;
    if (pcLinks == nullptr) return ERROR_INVALID_PARAMETER;
    struct stat status {};
    if (fstat(fd, &status) != 0) return lx::fromErrno(errno);
    *pcLinks = ULONG(status.st_nlink);
    return NO_ERROR;
}
