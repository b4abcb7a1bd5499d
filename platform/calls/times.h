// OS/2 stamps (local time, two-second resolution, 1980 to 2107) from and to Linux ones.
#pragma once

#include "platform/os2.h"

#include <sys/stat.h>

#include <ctime>
#include <mutex>

namespace lx {

// Before 1980 gives date 0 and time 0; after the end of 2107 the latest stamp there is.
void packStamp(std::time_t seconds, FDATE& date, FTIME& time);

// The stamps of one record, packed as packStamp packs them, with the time zone looked at once
// for all of them.
class LocalStamps {
public:
    LocalStamps();
    void pack(std::time_t seconds, FDATE& date, FTIME& time) const;

private:
    const char* tz_;
};

// The local time a packed stamp stands for; false when the fields name no valid time.
bool unpackStamp(FDATE date, FTIME time, std::time_t& seconds);

// Held around every use of the C library's time zone (localtime_r, mktime, tzname): mktime
// loads the zone anew and rewrites what the others read, so threads take turns.
std::mutex& zoneTurn();

}  // namespace lx
