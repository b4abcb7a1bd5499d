// DosQuerySysInfo's millisecond count and the question whether standard output is a terminal:
// what a status line that is drawn in place needs, and must never write into a pipe or a file.
#include "platform/os2.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {
constexpr ULONG kDefaultColumns = 80;
}  // namespace

APIRET DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf) {
    if (iStart != QSV_MS_COUNT || iLast != QSV_MS_COUNT) return ERROR_INVALID_PARAMETER;
    if (pBuf == nullptr || cbBuf < sizeof(ULONG)) return ERROR_BUFFER_OVERFLOW;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    *static_cast<ULONG*>(pBuf) = ULONG(ULONGLONG(now.tv_sec) * 1000 + ULONGLONG(now.tv_nsec) / 1'000'000);
    return NO_ERROR;
}

APIRET LxQueryOutputTerminal(ULONG* pcColumns) {
    if (!isatty(STDOUT_FILENO)) return ERROR_INVALID_HANDLE;
    if (pcColumns != nullptr) {
        winsize size{};
        *pcColumns = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : kDefaultColumns;
    }
    return NO_ERROR;
}
