// Stamps are local time, as on OS/2, and kept to two seconds.
#include "platform/calls/times.h"
#include "platform/calls/internal.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace lx {
namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;

void convert(std::time_t seconds, FDATE& date, FTIME& time) {
    std::tm local{};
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

// What the C library's local time depends on: the TZ text, and the zone it has loaded, seen
// through the names and offsets it publishes.
struct Zone {
    bool tzSet = false;
    std::string tz;
    const char* names[2] = {nullptr, nullptr};
    long offset = 0;
    int daylight = 0;

    bool sameText(const char* text) const { return (text != nullptr) == tzSet && (text == nullptr || tz == text); }
    bool isCurrent(const char* text) const {
        if (!sameText(text)) return false;
        return names[0] == tzname[0] && names[1] == tzname[1] && offset == timezone && daylight == ::daylight;
    }
    void takeCurrent(const char* text) {
        tzSet = text != nullptr;
        tz.assign(text != nullptr ? text : "");
        names[0] = tzname[0];
        names[1] = tzname[1];
        offset = timezone;
        daylight = ::daylight;
    }
};

// A walk meets the same few seconds again and again (a tree unpacked or copied at once), and
// each conversion takes the C library's zone lock and searches the zone's transitions, so the
// last few are kept. They hold for one zone only: any change of it forgets them all.
struct Conversion {
    std::time_t seconds = 0;
    FDATE date{};
    FTIME time{};
};

constexpr std::size_t kKept = 4;

// Counts the loads of the zone that this layer makes (mktime), so that a thread sees without the
// lock whether the zone can have changed since it last looked.
std::atomic<unsigned> zoneLoads{0};

struct Recent {
    Zone zone;
    unsigned loads = 0;  // zoneLoads when the zone was last looked at
    std::array<Conversion, kKept> kept{};
    std::size_t count = 0;
    std::size_t next = 0;

    void forget() { count = next = 0; }
};

thread_local Recent recent;

}  // namespace

std::mutex& zoneTurn() {
    static std::mutex turn;
    return turn;
}

LocalStamps::LocalStamps() : tz_(walkEnvironment(WalkVariable::Zone)) {
    // The zone's names and offsets change only when TZ does or the zone is loaded again, so the
    // lock that every thread's entries would otherwise take in turn is taken only then.
    const unsigned loads = zoneLoads.load(std::memory_order_acquire);
    if (recent.count > 0 && recent.loads == loads && recent.zone.sameText(tz_)) return;
    const std::lock_guard<std::mutex> turn(zoneTurn());
    if (!recent.zone.isCurrent(tz_)) recent.forget();
    recent.loads = loads;
}

void LocalStamps::pack(std::time_t seconds, FDATE& date, FTIME& time) const {
    for (std::size_t i = 0; i < recent.count; ++i) {
        if (recent.kept[i].seconds == seconds) {
            date = recent.kept[i].date;
            time = recent.kept[i].time;
            return;
        }
    }
    const std::lock_guard<std::mutex> turn(zoneTurn());
    convert(seconds, date, time);
    // The first conversion loads the zone, so what it depends on is taken afterwards.
    if (!recent.zone.isCurrent(tz_)) {
        recent.forget();
        recent.zone.takeCurrent(tz_);
    }
    recent.kept[recent.next] = Conversion{seconds, date, time};
    recent.next = (recent.next + 1) % kKept;
    if (recent.count < kKept) ++recent.count;
}

void packStamp(std::time_t seconds, FDATE& date, FTIME& time) { LocalStamps().pack(seconds, date, time); }

bool unpackStamp(FDATE date, FTIME time, std::time_t& seconds) {
    if (date.month < 1 || date.month > 12 || date.day < 1 || time.hours > 23 || time.minutes > 59 ||
        time.twosecs > 29) {
        return false;
    }
    std::tm local{};
    local.tm_year = date.year + kFirstYear - 1900;
    local.tm_mon = date.month - 1;
    local.tm_mday = date.day;
    local.tm_hour = time.hours;
    local.tm_min = time.minutes;
    local.tm_sec = time.twosecs * 2;
    local.tm_isdst = -1;
    const int day = local.tm_mday;
    {
        const std::lock_guard<std::mutex> turn(zoneTurn());
        seconds = std::mktime(&local);
        zoneLoads.fetch_add(1, std::memory_order_release);
    }
    // mktime loads the zone anew, which may now be another one.
    recent.forget();
    // mktime moves 31 February into March; such a date is no date.
    return seconds != std::time_t(-1) && local.tm_mday == day;
}

}  // namespace lx
