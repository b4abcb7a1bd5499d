// DosGetDateTime: the local clock.
#include "platform/os2.h"

#include <ctime>

APIRET DosGetDateTime(DATETIME* pdt) {
    if (pdt == nullptr) return ERROR_INVALID_PARAMETER;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    pdt->hours = UCHAR(local.tm_hour);
    pdt->minutes = UCHAR(local.tm_min);
    pdt->seconds = UCHAR(local.tm_sec > 59 ? 59 : local.tm_sec);
    pdt->hundredths = UCHAR(now.tv_nsec / 10000000);
    pdt->day = UCHAR(local.tm_mday);
    pdt->month = UCHAR(local.tm_mon + 1);
    pdt->year = USHORT(local.tm_year + 1900);
    // OS/2 counts minutes from local time to GMT: positive west of Greenwich.
    pdt->timezone = SHORT(-local.tm_gmtoff / 60);
    pdt->weekday = UCHAR(local.tm_wday);
    return NO_ERROR;
}
