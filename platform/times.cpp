// Stamps are local time, as on OS/2, and kept to two seconds.
#include "platform/times.h"

namespace lx {
namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;

}  // namespace

void packStamp(std::time_t seconds, FDATE& date, FTIME& time) {
    std::tm local {};
    if (localtime_r(&seconds, &local) == nullptr || local.tm_year + 1900 < kFirstYear) {
        date = makeDate(0);
        time = makeTime(0);
        return;
    }
    if (local.tm_year + 1900 > kLastYear) {
        date = FDATE{31, 12, kLastYear - kFirstYear};
        time = FTIME{29, 59, 23};
        return;
    }
    date = FDATE{USHORT(local.tm_mday), USHORT(local.tm_mon + 1), USHORT(local.tm_year + 1900 - kFirstYear)};
    // A leap second (60) stays within the minute.
    const int twoSeconds = local.tm_sec / 2 > 29 ? 29 : local.tm_sec / 2;
    time = FTIME{USHORT(twoSeconds), USHORT(local.tm_min), USHORT(local.tm_hour)};
}

bool unpackStamp(FDATE date, FTIME time, std::time_t& seconds) {
    if (date.month < 1 || date.month > 12 || date.day < 1 || time.hours > 23 || time.minutes > 59 ||
        time.twosecs > 29) {
        return false;
    }
    std::tm local {};
    local.tm_year = date.year + kFirstYear - 1900;
    local.tm_mon = date.month - 1;
    local.tm_mday = date.day;
    local.tm_hour = time.hours;
    local.tm_min = time.minutes;
    local.tm_sec = time.twosecs * 2;
    local.tm_isdst = -1;
    const int day = local.tm_mday;
    seconds = std::mktime(&local);
    // mktime moves 31 February into March; such a date is no date.
    return seconds != std::time_t(-1) && local.tm_mday == day;
}

}  // namespace lx
