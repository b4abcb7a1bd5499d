// DosGetDateTime: the local clock; and the clock in seconds, with the local stamp of a second,
// for points in time counted back from the start of a run.
#include "platform/calls/times.h"
#include "platform/os2.h"

#include <ctime>
#include <mutex>

namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;

}  // namespace

APIRET DosGetDateTime(DATETIME* pdt) {
    if (pdt == nullptr) return ERROR_INVALID_PARAMETER;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    {
        const std::lock_guard<std::mutex> turn(lx::zoneTurn());
        localtime_r(&now.tv_sec, &local);
    }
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

APIRET LxQueryClockSeconds(LONGLONG* pSeconds) {
    if (pSeconds == nullptr) return ERROR_INVALID_PARAMETER;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    *pSeconds = LONGLONG(now.tv_sec);
    return NO_ERROR;
}

// Unlike the stamps of files, which are pinned to 1980 and 2107, a point outside them is said:
// the condition it belongs to could not mean what the user asked.
APIRET LxQueryLocalStamp(LONGLONG seconds, FDATE* pdate, FTIME* ptime) {
    if (pdate == nullptr || ptime == nullptr) return ERROR_INVALID_PARAMETER;
    const std::time_t point = std::time_t(seconds);
    std::tm local{};
    if (LONGLONG(point) != seconds) return ERROR_INVALID_PARAMETER;
    {
        const std::lock_guard<std::mutex> turn(lx::zoneTurn());
        if (localtime_r(&point, &local) == nullptr) return ERROR_INVALID_PARAMETER;
    }
    const long year = long(local.tm_year) + 1900;
    if (year < kFirstYear || year > kLastYear) return ERROR_INVALID_PARAMETER;
    *pdate = FDATE{USHORT(local.tm_mday), USHORT(local.tm_mon + 1), USHORT(year - kFirstYear)};
    const int twoSeconds = local.tm_sec / 2 > 29 ? 29 : local.tm_sec / 2;
    *ptime = FTIME{USHORT(twoSeconds), USHORT(local.tm_min), USHORT(local.tm_hour)};
    return NO_ERROR;
}
