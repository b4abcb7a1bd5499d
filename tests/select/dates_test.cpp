// /T: texts, the stamp comparison and the date test.
#include "nuko/select/select.h"
#include "support/fresh_run.h"

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

using namespace nuko;

namespace {

// Calendar values as people write them, with the full year and single seconds; dateOf and timeOf
// turn them into the packed fields.
struct Stamp {
    int year, month, day, hours, minutes, seconds;
};

FDATE dateOf(const Stamp& s) {
    FDATE d = makeDate(0);
    // The year field counts from 1980, so 2001 is stored as 21 and 2107 as 127.
    d.year = USHORT(s.year - 1980);
    d.month = USHORT(s.month);
    d.day = USHORT(s.day);
    return d;
}

FTIME timeOf(const Stamp& s) {
    FTIME t = makeTime(0);
    t.hours = USHORT(s.hours);
    t.minutes = USHORT(s.minutes);
    // Kept in steps of two seconds: 58 becomes 29, and an odd second is lost.
    t.twosecs = USHORT(s.seconds / 2);
    return t;
}

// For a text that is refused, op and point are not looked at.
struct DateCase {
    const char* text;  // after "/T:"
    DateParse code;
    const char* op;  // the stored condition, when stored
    Stamp point;
};

// Without an operator the condition is LT; a missing month or day becomes 1 and a missing time
// midnight. Separators may be doubled or stand at either end. The day is checked against 31 but
// not against its month, so 2001-02-31 is stored. A sixth part is dropped unread, as in
// "2001-5-1-1-1-xy", but the text after the operator may have only 16 characters, which is why
// "2001-05-01-12-30-45" with 19 is invalid. A year of one to four digits outside 1980 to 2107 has
// its own code; five digits are invalid.
const DateCase kDateCases[] = {
    {"2001", DateParse::Stored, "LT", {2001, 1, 1, 0, 0, 0}},
    {"lt2001-5", DateParse::Stored, "LT", {2001, 5, 1, 0, 0, 0}},
    {"LT2001-05", DateParse::Stored, "LT", {2001, 5, 1, 0, 0, 0}},
    {"2001-05-01", DateParse::Stored, "LT", {2001, 5, 1, 0, 0, 0}},
    {"le2001", DateParse::Stored, "LE", {2001, 1, 1, 0, 0, 0}},
    {"gT2001", DateParse::Stored, "GT", {2001, 1, 1, 0, 0, 0}},
    {"Ge2001", DateParse::Stored, "GE", {2001, 1, 1, 0, 0, 0}},
    {"eq2001", DateParse::Stored, "EQ", {2001, 1, 1, 0, 0, 0}},
    {"NE2001", DateParse::Stored, "NE", {2001, 1, 1, 0, 0, 0}},
    {"EQ2001-05-01-12-30", DateParse::Stored, "EQ", {2001, 5, 1, 12, 30, 0}},
    {"2107-12-31-23-59", DateParse::Stored, "LT", {2107, 12, 31, 23, 59, 0}},
    {"1980", DateParse::Stored, "LT", {1980, 1, 1, 0, 0, 0}},
    {"2001-02-31", DateParse::Stored, "LT", {2001, 2, 31, 0, 0, 0}},
    {"2001--05", DateParse::Stored, "LT", {2001, 5, 1, 0, 0, 0}},
    {"-2001-05", DateParse::Stored, "LT", {2001, 5, 1, 0, 0, 0}},
    {"2001-05-", DateParse::Stored, "LT", {2001, 5, 1, 0, 0, 0}},
    {"2001.05.01:12-30", DateParse::Stored, "LT", {2001, 5, 1, 12, 30, 0}},
    {"2001-5-1-1-1-45", DateParse::Stored, "LT", {2001, 5, 1, 1, 1, 0}},
    {"2001-5-1-1-1-xy", DateParse::Stored, "LT", {2001, 5, 1, 1, 1, 0}},
    {"2108", DateParse::YearOutOfRange, "", {}},
    {"1979", DateParse::YearOutOfRange, "", {}},
    {"0", DateParse::YearOutOfRange, "", {}},
    {"0001", DateParse::YearOutOfRange, "", {}},
    {"GE0", DateParse::YearOutOfRange, "", {}},
    {"12345", DateParse::InvalidValue, "", {}},
    {"02001", DateParse::InvalidValue, "", {}},
    {"20O1", DateParse::InvalidValue, "", {}},
    {"2001x", DateParse::InvalidValue, "", {}},
    {"2001-13", DateParse::InvalidValue, "", {}},
    {"2001-00", DateParse::InvalidValue, "", {}},
    {"2001-5-0", DateParse::InvalidValue, "", {}},
    {"2001-5-32", DateParse::InvalidValue, "", {}},
    {"2001-5-1-24", DateParse::InvalidValue, "", {}},
    {"2001-5-1-1-60", DateParse::InvalidValue, "", {}},
    {"2001-005", DateParse::InvalidValue, "", {}},
    {"2001-+5", DateParse::InvalidValue, "", {}},
    {"", DateParse::InvalidValue, "", {}},
    {"GE", DateParse::InvalidValue, "", {}},
    {"---", DateParse::InvalidValue, "", {}},
    {"XY2001", DateParse::InvalidValue, "", {}},
    {"2001-05-01-12-30-45", DateParse::InvalidValue, "", {}},
    {"GE2001-05-01-12-30", DateParse::Stored, "GE", {2001, 5, 1, 12, 30, 0}},  // 16 after the operator
    {"2001-05-01-12-30-", DateParse::InvalidValue, "", {}},                    // 17
};

class DateConditions : public support::FreshRun {};

TEST_F(DateConditions, OptionTextsGiveTheirCodeAndCondition) {
    for (const DateCase& c : kDateCases) {
        SCOPED_TRACE(std::string("/T:") + c.text);
        // Each text has to start from an empty list, as the checks below expect a count of 0 or 1
        // and read entry 0.
        releaseOptionLists();
        setStartValues(1);
        ASSERT_EQ(addDateCondition(c.text), c.code);
        const auto& list = settings.dateConditions;
        if (c.code != DateParse::Stored) {
            EXPECT_EQ(list.count, 0);
            continue;
        }
        ASSERT_EQ(list.count, 1);
        EXPECT_STREQ(list.entries[0].op, c.op);
        // Comparing the packed words checks all fields at once, including those that the text left
        // out.
        EXPECT_EQ(dateWord(list.entries[0].date), dateWord(dateOf(c.point)));
        EXPECT_EQ(timeWord(list.entries[0].time), timeWord(timeOf(c.point)));
    }
}

// The local clock's seconds of a local time, as the run's start is read.
LONGLONG localSeconds(const Stamp& s) {
    std::tm tm{};
    // The C library counts years from 1900 and months from 0: June 2026 is 126 and 5.
    tm.tm_year = s.year - 1900;
    tm.tm_mon = s.month - 1;
    tm.tm_mday = s.day;
    tm.tm_hour = s.hours;
    tm.tm_min = s.minutes;
    tm.tm_sec = s.seconds;
    // Lets mktime work out whether summer time applies; a fixed 0 would put summer stamps off by
    // an hour in zones that have it.
    tm.tm_isdst = -1;
    return LONGLONG(std::mktime(&tm));
}

// A back of -1 marks a text that is stored as a date and not as an age; its point is then not
// checked.
struct AgeCase {
    Stamp start;  // the clock when the run started
    const char* text;
    DateParse code;
    const char* op;
    LONGLONG back;  // seconds before the start, when stored
};

constexpr LONGLONG kHour = 3600, kDay = 24 * kHour, kWeek = 7 * kDay;
// The 41 seconds are there on purpose: the stored points must be cut to the minute, here 12:30.
constexpr Stamp kMidYear{2026, 6, 15, 12, 30, 41};

// An age is a minus sign, digits and one of H, D or W in either case, after an optional operator.
// The range applies to the point reached, not to the clock: from 1980-01-01 01:00, one hour back
// is just the first minute allowed and two hours are 1979. From 2108-01-01 00:30, -0D is refused
// while -1W gives 2107-12-25 and is stored. The huge counts must not wrap round into a valid year:
// 99999999999999 days are about 8.6e18 seconds, close to the 64-bit limit of 9.2e18.
const AgeCase kAgeCases[] = {
    {kMidYear, "LT-30D", DateParse::Stored, "LT", 30 * kDay},
    {kMidYear, "GE-12H", DateParse::Stored, "GE", 12 * kHour},
    {kMidYear, "-1h", DateParse::Stored, "LT", kHour},
    {kMidYear, "gt-2w", DateParse::Stored, "GT", 2 * kWeek},
    {kMidYear, "EQ-0D", DateParse::Stored, "EQ", 0},
    {kMidYear, "-00000000000030D", DateParse::Stored, "LT", 30 * kDay},  // 16 characters
    {kMidYear, "-000000000000030D", DateParse::InvalidValue, "", 0},     // 17
    {kMidYear, "-365d", DateParse::Stored, "LT", 365 * kDay},
    {kMidYear, "-100000W", DateParse::YearOutOfRange, "", 0},          // before 1980
    {kMidYear, "-99999999999999D", DateParse::YearOutOfRange, "", 0},  // beyond every clock
    {kMidYear, "-9999999999999W", DateParse::YearOutOfRange, "", 0},
    {{1980, 1, 1, 1, 0, 0}, "-1H", DateParse::Stored, "LT", kHour},
    {{1980, 1, 1, 1, 0, 0}, "-2H", DateParse::YearOutOfRange, "", 0},
    {{2108, 1, 1, 0, 30, 0}, "-0D", DateParse::YearOutOfRange, "", 0},  // a clock past 2107
    {{2108, 1, 1, 0, 30, 0}, "-1W", DateParse::Stored, "LT", kWeek},
    // Not an age: taken as a date, as always.
    {kMidYear, "-2001-05", DateParse::Stored, "LT", -1},
    {kMidYear, "-30", DateParse::YearOutOfRange, "", 0},
    {kMidYear, "-D", DateParse::InvalidValue, "", 0},
    {kMidYear, "30D", DateParse::InvalidValue, "", 0},
    {kMidYear, "--30D", DateParse::InvalidValue, "", 0},
    {kMidYear, "-+30D", DateParse::InvalidValue, "", 0},
    {kMidYear, "- 30D", DateParse::InvalidValue, "", 0},
    {kMidYear, "-30DD", DateParse::InvalidValue, "", 0},
    {kMidYear, "-30M", DateParse::InvalidValue, "", 0},
    {kMidYear, "-30Y", DateParse::InvalidValue, "", 0},
    {kMidYear, "-3.5D", DateParse::YearOutOfRange, "", 0},  // the year 3, then "5D"
    {kMidYear, "XY-30D", DateParse::InvalidValue, "", 0},
};

TEST_F(DateConditions, AgesCountBackFromTheStartOfTheRun) {
    for (const AgeCase& c : kAgeCases) {
        SCOPED_TRACE(testing::Message() << "/T:" << c.text << " from " << c.start.year);
        releaseOptionLists();
        setStartValues(1);
        // Has to be set before addDateCondition, which counts the age back from it.
        runControl.startSeconds = localSeconds(c.start);
        ASSERT_EQ(addDateCondition(c.text), c.code);
        const auto& list = settings.dateConditions;
        if (c.code != DateParse::Stored) {
            EXPECT_EQ(list.count, 0);
            continue;
        }
        ASSERT_EQ(list.count, 1);
        EXPECT_STREQ(list.entries[0].op, c.op);
        // Stored as a plain date, so there is no age to count back.
        if (c.back < 0) continue;
        // Ages are elapsed seconds, with a day as 86400 of them. When the clocks change in
        // between, the local hour shifts; localtime_r brings the same shift into the expected
        // value.
        const std::time_t point = std::time_t(runControl.startSeconds - c.back);
        std::tm local{};
        ASSERT_NE(localtime_r(&point, &local), nullptr);
        const Stamp expected{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, 0};
        EXPECT_EQ(dateWord(list.entries[0].date), dateWord(dateOf(expected)));
        EXPECT_EQ(timeWord(list.entries[0].time), timeWord(timeOf(expected)));
    }
}

// Every age of one run counts from the same moment, however long the parsing takes.
TEST_F(DateConditions, AgesOfOneRunShareTheirStart) {
    runControl.startSeconds = localSeconds(kMidYear);
    ASSERT_EQ(addDateCondition("GE-24H"), DateParse::Stored);
    ASSERT_EQ(addDateCondition("LT-1D"), DateParse::Stored);
    ASSERT_EQ(addDateCondition("LE-0H"), DateParse::Stored);
    const DateCondition* entries = settings.dateConditions.entries;
    // 24 hours and 1 day back must give the same point, although they were parsed by separate
    // calls.
    EXPECT_EQ(compareStamp(entries[0].date, entries[0].time, entries[1].date, entries[1].time), 0);
    // To the minute: a file written in the minute the run started, seconds after it, is LE -0H.
    const Stamp sameMinute{kMidYear.year, kMidYear.month, kMidYear.day, kMidYear.hours, kMidYear.minutes, 58};
    // The run started at 12:30:41 and the file is from 12:30:58; both count as 12:30, so they
    // compare equal.
    EXPECT_EQ(compareStamp(dateOf(sameMinute), timeOf(sameMinute), entries[2].date, entries[2].time), 0);
}

// Checks the date parser by itself. addDateCondition has the same distinction in its codes, where
// an unreadable text is InvalidValue and a readable year outside the range is YearOutOfRange.
TEST_F(DateConditions, ParseDateTextTellsInvalidFromOutOfRange) {
    FDATE date;
    FTIME time;
    EXPECT_EQ(parseDateText("2001-5", date, time), DateText::Valid);
    EXPECT_EQ(parseDateText("12345", date, time), DateText::Invalid);
    EXPECT_EQ(parseDateText("1979", date, time), DateText::YearOutOfRange);
    EXPECT_EQ(parseDateText("2001-13", date, time), DateText::Invalid);
    EXPECT_EQ(parseDateText("LT2001", date, time), DateText::Invalid);  // the operator is not its business
}

TEST_F(DateConditions, SeventeenthIsRefusedAfterItsCheck) {
    for (int i = 0; i < kListCapacity; ++i) ASSERT_EQ(addDateCondition("GE2001"), DateParse::Stored);
    // A valid text, so the full list is the only reason to refuse it. The two faulty texts below
    // still get their own codes, which shows that the text is checked before the room.
    EXPECT_EQ(addDateCondition("LT1990"), DateParse::ListFull);
    EXPECT_EQ(addDateCondition("2001-13"), DateParse::InvalidValue);
    EXPECT_EQ(addDateCondition("2108"), DateParse::YearOutOfRange);
    ASSERT_EQ(settings.dateConditions.count, kListCapacity);
    // The last slot holds GE and not the LT of the refused condition.
    EXPECT_STREQ(settings.dateConditions.entries[15].op, "GE");
}

TEST_F(DateConditions, NoMemoryForTheFirstCondition) {
    // The list is one block with room for all conditions, so this is the size of the single
    // allocation that can fail.
    constexpr ULONG kListBlock = sizeof(DateCondition) * kListCapacity;
    LxTestFailAllocation(kListBlock);
    EXPECT_EQ(addDateCondition("2001"), DateParse::NoMemory);
    EXPECT_EQ(settings.dateConditions.count, 0);
    EXPECT_EQ(settings.dateConditions.entries, nullptr);
    // The failure strikes once, and the failed attempt leaves the list fit for use: the same text
    // is stored on the next try.
    EXPECT_EQ(addDateCondition("2001"), DateParse::Stored);
    // Only the first condition allocates.
    LxTestFailAllocation(kListBlock);
    EXPECT_EQ(addDateCondition("2002"), DateParse::Stored);
    EXPECT_EQ(settings.dateConditions.count, 2);
}

// expected is the file's place relative to the point: -1 earlier, 0 the same minute, 1 later.
struct StampCase {
    Stamp file, point;
    int expected;
};

// In several rows a higher field speaks against the lower ones, so that a comparison in the wrong
// order is caught: 2001-06-01 00:00 is later than 2001-05-31 23:59, although its day, hour and
// minute are all smaller.
const StampCase kStampCases[] = {
    {{2001, 5, 1, 12, 30, 0}, {2001, 5, 1, 12, 30, 0}, 0},
    {{2001, 5, 1, 12, 30, 58}, {2001, 5, 1, 12, 30, 0}, 0},  // seconds never count
    {{2000, 12, 31, 23, 59, 58}, {2001, 1, 1, 0, 0, 0}, -1},
    {{2001, 1, 1, 0, 0, 0}, {2000, 12, 31, 23, 59, 0}, 1},
    {{2001, 6, 1, 0, 0, 0}, {2001, 5, 31, 23, 59, 0}, 1},
    {{2001, 5, 2, 0, 0, 0}, {2001, 5, 1, 23, 59, 0}, 1},
    {{2001, 5, 1, 11, 59, 0}, {2001, 5, 1, 12, 0, 0}, -1},
    {{2001, 5, 1, 12, 31, 0}, {2001, 5, 1, 12, 30, 0}, 1},
    {{2107, 12, 31, 23, 59, 58}, {1980, 1, 1, 0, 0, 0}, 1},
};

TEST(CompareStamp, OrdersByFieldDownToTheMinute) {
    for (const StampCase& c : kStampCases) {
        SCOPED_TRACE(testing::Message() << c.file.year << '-' << c.file.month << '-' << c.file.day << ' '
                                        << c.file.hours << ':' << c.file.minutes);
        EXPECT_EQ(compareStamp(dateOf(c.file), timeOf(c.file), dateOf(c.point), timeOf(c.point)), c.expected);
        // With the two sides exchanged the sign must turn, and 0 must stay 0.
        EXPECT_EQ(compareStamp(dateOf(c.point), timeOf(c.point), dateOf(c.file), timeOf(c.file)), -c.expected);
    }
}

TEST(CompareStamp, AllZeroDateIsEarlierThanEveryPoint) {
    // The earliest point a condition can hold. The all-zero date has the same year field, 0, but
    // month 0 is below January's 1, so the month decides.
    const Stamp first{1980, 1, 1, 0, 0, 0};
    EXPECT_EQ(compareStamp(makeDate(0), makeTime(0), dateOf(first), timeOf(first)), -1);
}

// The conditions are option texts as in the tables above, and expected is the verdict on all of
// them together.
struct MatchCase {
    std::vector<const char*> conditions;
    Stamp file;
    bool expected;
};

// Without conditions every file passes. Equality covers a whole minute: 00:00:58 still equals the
// point 2001-01-01 00:00, so LE and EQ hold and GT and NE fail, and 00:01:00 is the first stamp
// later than it. GE2001 with LT2002 takes exactly the year 2001, as the upper end is left out. The
// added NE takes out one minute: 08:00:10 fails, 08:01 passes.
const MatchCase kMatchCases[] = {
    {{}, {2001, 1, 1, 0, 0, 0}, true},
    {{"2001"}, {2000, 12, 31, 23, 59, 58}, true},
    {{"2001"}, {2001, 1, 1, 0, 0, 0}, false},
    {{"LE2001"}, {2001, 1, 1, 0, 0, 30}, true},
    {{"LE2001"}, {2001, 1, 1, 0, 1, 0}, false},
    {{"GT2001"}, {2001, 1, 1, 0, 0, 58}, false},
    {{"GT2001"}, {2001, 1, 1, 0, 1, 0}, true},
    {{"NE2001"}, {2001, 1, 1, 0, 0, 40}, false},
    {{"NE2001"}, {2001, 1, 1, 0, 1, 0}, true},
    {{"EQ2001-05-01"}, {2001, 5, 1, 0, 0, 58}, true},
    {{"EQ2001-05-01"}, {2001, 5, 1, 0, 1, 0}, false},
    {{"EQ2001-05-01-12-30"}, {2001, 5, 1, 12, 30, 58}, true},
    {{"GE2001", "LT2002"}, {2000, 12, 31, 23, 59, 58}, false},
    {{"GE2001", "LT2002"}, {2001, 1, 1, 0, 0, 0}, true},
    {{"GE2001", "LT2002"}, {2001, 12, 31, 23, 59, 58}, true},
    {{"GE2001", "LT2002"}, {2002, 1, 1, 0, 0, 0}, false},
    {{"LT2002", "GE2001", "NE2001-06-15-08-00"}, {2001, 6, 15, 8, 0, 10}, false},
    {{"LT2002", "GE2001", "NE2001-06-15-08-00"}, {2001, 6, 15, 8, 1, 0}, true},
};

TEST_F(DateConditions, EveryConditionMustHold) {
    for (const MatchCase& c : kMatchCases) {
        // Conditions left from the previous row would also have to hold and could turn its
        // verdict.
        releaseOptionLists();
        setStartValues(1);
        std::string trace;
        for (const char* text : c.conditions) {
            trace += std::string(" /T:") + text;
            ASSERT_EQ(addDateCondition(text), DateParse::Stored);
        }
        SCOPED_TRACE(trace);
        EXPECT_EQ(matchDates(dateOf(c.file), timeOf(c.file)), c.expected);
    }
}

TEST_F(DateConditions, AllZeroDatePassesOnlyLowerBounds) {
    // A zero date is earlier than any point that can be stored, so LT holds for it even one minute
    // after the start of 1980.
    ASSERT_EQ(addDateCondition("LT1980-01-01-00-01"), DateParse::Stored);
    EXPECT_TRUE(matchDates(makeDate(0), makeTime(0)));
    // Joins the LT condition instead of replacing it. LT still holds, but the zero date is before
    // 1980-01-01, so GE fails and with it the whole test.
    ASSERT_EQ(addDateCondition("GE1980"), DateParse::Stored);
    EXPECT_FALSE(matchDates(makeDate(0), makeTime(0)));
}

}  // namespace
