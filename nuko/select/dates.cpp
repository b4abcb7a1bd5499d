// /T: conditions: a point in time, a date or an age counted back from the start of the run,
// that a file's last write must stand in a relation to.
#include "nuko/select/compare.h"
#include "nuko/select/select.h"

#include "nuko/core/ascii.h"

#include <cstring>
#include <string_view>

namespace nuko {

namespace {

inline constexpr int kDateTextMax = 16;  // "yyyy-mm-dd-hh-mm"
inline constexpr int kFirstYear = 1980;
inline constexpr int kLastYear = 2107;

bool isSeparator(char c) { return c == '-' || c == ':' || c == '.'; }

// Walks the components of a date text; a run of separators, leading and trailing ones
// included, never yields an empty component.
class Components {
public:
    explicit Components(const char* text) : next_(text) {}
    // False when no component is left; otherwise start and length of the next one.
    bool take(const char*& start, int& length) {
        while (isSeparator(*next_)) ++next_;
        if (*next_ == '\0') return false;
        start = next_;
        while (*next_ != '\0' && !isSeparator(*next_)) ++next_;
        length = int(next_ - start);
        return true;
    }

private:
    const char* next_;
};

int decimal(const char* start, int length) {
    int value = 0;
    for (int i = 0; i < length; ++i) value = value * 10 + (start[i] - '0');
    return value;
}

// Month, day, hours and minutes: one or two digits within their range.
bool takeField(const char* start, int length, int low, int high, int& value) {
    if (length < 1 || length > 2 || !isAllDigits({start, std::size_t(length)})) return false;
    value = decimal(start, length);
    return value >= low && value <= high;
}

// A point counted back from the start of the run: "-", a count, and D (days), H (hours) or W
// (weeks) in either case. Any other text is a date; the seed never took these as one.
struct AgeUnit {
    char letter;
    LONGLONG seconds;
};
constexpr AgeUnit kAgeUnits[] = {{'D', 86400}, {'H', 3600}, {'W', 7 * 86400}};

const AgeUnit* ageUnitOf(std::string_view text) {
    if (text.size() < 3 || text.front() != '-' || !isAllDigits(text.substr(1, text.size() - 2))) return nullptr;
    for (const AgeUnit& unit : kAgeUnits)
        if (asciiUpper(text.back()) == unit.letter) return &unit;
    return nullptr;
}

// The point the age names, as a stamp. Counted in seconds, so that "-1D" is 24 hours back
// across a change of summer time too, as find -mtime counts; a point that no stamp can hold
// (before 1980, after 2107, or a count beyond every clock) is out of the year range.
DateText parseAgeText(std::string_view text, const AgeUnit& unit, FDATE& date, FTIME& time) {
    date = makeDate(0);
    time = makeTime(0);
    if (text.size() > std::size_t(kDateTextMax)) return DateText::Invalid;
    constexpr LONGLONG kLargestSeconds = 9223372036854775807LL;
    LONGLONG count = 0;
    for (char digit : text.substr(1, text.size() - 2)) {
        count = count * 10 + (digit - '0');
        if (count > kLargestSeconds / unit.seconds) return DateText::YearOutOfRange;
    }
    const LONGLONG back = count * unit.seconds;
    if (runControl.startSeconds < 0 && back > kLargestSeconds + runControl.startSeconds)
        return DateText::YearOutOfRange;
    if (LxQueryLocalStamp(runControl.startSeconds - back, &date, &time) != NO_ERROR) return DateText::YearOutOfRange;
    time.twosecs = 0;  // compared to the minute, as a date given in full
    return DateText::Valid;
}

}  // namespace

DateText parseDateText(const char* text, FDATE& date, FTIME& time) {
    date = makeDate(0);
    time = makeTime(0);
    if (std::strlen(text) > kDateTextMax) return DateText::Invalid;

    Components components(text);
    const char* start = nullptr;
    int length = 0;
    if (!components.take(start, length)) return DateText::Invalid;
    if (length > 4 || !isAllDigits({start, std::size_t(length)})) return DateText::Invalid;
    const int year = decimal(start, length);
    if (year < kFirstYear || year > kLastYear) return DateText::YearOutOfRange;
    date.year = USHORT(year - kFirstYear);

    // Month, day, hours, minutes; those not given keep 1 January, 00:00. Whatever follows the
    // minutes is not looked at.
    struct Field {
        int low, high;
    };
    constexpr Field kFields[] = {{1, 12}, {1, 31}, {0, 23}, {0, 59}};
    int values[] = {1, 1, 0, 0};
    for (int i = 0; i < 4 && components.take(start, length); ++i)
        if (!takeField(start, length, kFields[i].low, kFields[i].high, values[i])) return DateText::Invalid;
    date.month = USHORT(values[0]);
    date.day = USHORT(values[1]);
    time.hours = USHORT(values[2]);
    time.minutes = USHORT(values[3]);
    return DateText::Valid;
}

DateParse addDateCondition(const char* text) {
    const char* op = takeCompareOp(text);
    FDATE date;
    FTIME time;
    const AgeUnit* age = ageUnitOf(text);
    switch (age != nullptr ? parseAgeText(text, *age, date, time) : parseDateText(text, date, time)) {
    case DateText::Invalid: return DateParse::InvalidValue;
    case DateText::YearOutOfRange: return DateParse::YearOutOfRange;
    case DateText::Valid: break;
    }
    OptionList<DateCondition>& list = settings.dateConditions;
    // A condition narrows what is deleted: one that cannot be kept must not be dropped.
    if (list.count >= kListCapacity) return DateParse::ListFull;
    if (!list.ensureBlock()) return DateParse::NoMemory;
    DateCondition& entry = list.entries[list.count];
    entry.date = date;
    entry.time = time;
    std::memcpy(entry.op, op, sizeof entry.op);
    ++list.count;
    return DateParse::Stored;
}

int compareStamp(FDATE fileDate, FTIME fileTime, FDATE date, FTIME time) {
    // The packed words order like their fields; the two-second field is dropped.
    const unsigned fileDay = dateWord(fileDate), day = dateWord(date);
    if (fileDay != day) return fileDay < day ? -1 : 1;
    const unsigned fileMinute = timeWord(fileTime) >> 5, minute = timeWord(time) >> 5;
    if (fileMinute != minute) return fileMinute < minute ? -1 : 1;
    return 0;
}

bool matchDates(FDATE lastWriteDate, FTIME lastWriteTime) {
    const OptionList<DateCondition>& list = settings.dateConditions;
    for (short i = 0; i < list.count; ++i) {
        const DateCondition& condition = list.entries[i];
        if (!relationHolds(condition.op, compareStamp(lastWriteDate, lastWriteTime, condition.date, condition.time)))
            return false;
    }
    return true;
}

}  // namespace nuko
