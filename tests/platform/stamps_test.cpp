// Local stamps across daylight-saving changes and changes of the time zone itself: every
// conversion gives what the C library's local time gives for that instant in the zone then in
// force, however often the same instant is converted.
#include "platform/calls/times.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

constexpr const char* kCentral = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* kCentralEarly = "CET-1CEST,M3.4.0,M10.5.0/3";  // same names, other rule
constexpr const char* kEastern = "EST5EDT,M3.2.0,M11.1.0";
constexpr const char* kLordHowe = "LHST-10:30LHDT-11,M10.1.0,M4.1.0";  // half-hour changes

class Stamps : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        if (hadTz_) savedTz_ = tz;
    }
    void TearDown() override {
        if (hadTz_)
            setenv("TZ", savedTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static void zone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }

private:
    bool hadTz_ = false;
    std::string savedTz_;
};

struct Words {
    USHORT date;
    USHORT time;
};

Words pack(std::time_t seconds) {
    FDATE date{};
    FTIME time{};
    lx::packStamp(seconds, date, time);
    return {dateWord(date), timeWord(time)};
}

// The stamp straight from localtime_r, to hold the layer's against.
Words reference(std::time_t seconds) {
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr || local.tm_year < 80) return {0, 0};
    if (local.tm_year > 207) return {USHORT((127 << 9) | (12 << 5) | 31), USHORT((23 << 11) | (59 << 5) | 29)};
    const int twoSeconds = local.tm_sec / 2 > 29 ? 29 : local.tm_sec / 2;
    return {USHORT((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday),
            USHORT(local.tm_hour << 11 | local.tm_min << 5 | twoSeconds)};
}

TEST_F(Stamps, TableAcrossChangesOfTimeAndOfZone) {
    const struct {
        const char* tz;
        std::time_t seconds;
        USHORT date;
        USHORT time;
    } cases[] = {
        {kCentral, 1711846799, 0x587f, 0x0f7d},  // 2024-03-31 01:59:58 CET
        {kCentral, 1711846800, 0x587f, 0x1800},  // 03:00:00 CEST
        {kEastern, 1711846800, 0x587e, 0xa800},  // the same instant: 2024-03-30 21:00 EDT
        {kCentral, 1711846800, 0x587f, 0x1800},
        {kCentral, 1729987200, 0x595b, 0x1000},       // 2024-10-27 02:00:00 CEST
        {kCentral, 1729990799, 0x595b, 0x177d},       // 02:59:58 CEST
        {kCentral, 1729990800, 0x595b, 0x1000},       // 02:00:00 CET, the hour again
        {kCentral, 315529199, 0x0000, 0x0000},        // 1979-12-31 23:59:59 CET
        {kCentral, 315529200, 0x0021, 0x0000},        // 1980-01-01 00:00:00 CET
        {kCentral, 4354725600, 0xff9e, 0xb800},       // 2107-12-30 23:00:00 CET
        {kCentral, 4354815600, 0xff9f, 0xbf7d},       // 2108: the latest stamp
        {kEastern, 1710053999, 0x586a, 0x0f7d},       // 2024-03-10 01:59:58 EST
        {kEastern, 1710054000, 0x586a, 0x1800},       // 03:00:00 EDT
        {kEastern, 1730613599, 0x5963, 0x0f7d},       // 2024-11-03 01:59:58 EDT
        {kEastern, 1730613600, 0x5963, 0x0800},       // 01:00:00 EST
        {kLordHowe, 1728142199, 0x5946, 0x0f7d},      // 2024-10-06 01:59:58 LHST
        {kLordHowe, 1728142200, 0x5946, 0x13c0},      // 02:30:00 LHDT, at half past a UTC hour
        {kLordHowe, 1712415599, 0x5887, 0x0f7d},      // 2024-04-07 01:59:58 LHDT
        {kLordHowe, 1712415600, 0x5887, 0x0bc0},      // 01:30:00 LHST
        {kCentral, 1711281600, 0x5878, 0x6800},       // 2024-03-24 13:00:00 CET
        {kCentralEarly, 1711281600, 0x5878, 0x7000},  // 14:00:00 CEST: the names alone are alike
        {kCentral, 1711281600, 0x5878, 0x6800},
    };
    for (const auto& c : cases) {
        zone(c.tz);
        for (int again = 0; again < 2; ++again) {
            const Words words = pack(c.seconds);
            EXPECT_EQ(words.date, c.date) << c.tz << ' ' << c.seconds;
            EXPECT_EQ(words.time, c.time) << c.tz << ' ' << c.seconds;
        }
    }
}

// Every second for two hours around each change, with an instant of another season and one
// of the other change converted in between, as the three stamps of a record are.
TEST_F(Stamps, EverySecondAroundEachChangeAgreesWithLocaltime) {
    const struct {
        const char* tz;
        std::time_t change;
        std::time_t other;
    } zones[] = {
        {kCentral, 1711846800, 1729990800}, {kCentral, 1729990800, 1711846800},  {kEastern, 1710054000, 1730613600},
        {kEastern, 1730613600, 1710054000}, {kLordHowe, 1728142200, 1712415600}, {kLordHowe, 1712415600, 1728142200},
    };
    for (const auto& z : zones) {
        zone(z.tz);
        for (std::time_t t = z.change - 3600; t <= z.change + 3600; ++t) {
            const std::time_t near[] = {t, z.other + (t - z.change) / 7, t - 1800, t};
            for (std::time_t seconds : near) {
                const Words words = pack(seconds);
                const Words expected = reference(seconds);
                ASSERT_EQ(words.date, expected.date) << z.tz << ' ' << seconds;
                ASSERT_EQ(words.time, expected.time) << z.tz << ' ' << seconds;
            }
        }
    }
}

}  // namespace
