// /B: texts and the size test: the seed's bounds, bounds up to 2^63-1 and their units.
#include "nuko/select/select.h"
#include "support/fresh_run.h"

#include <string>
#include <vector>

using namespace nuko;

namespace {

// For refused texts op and bound are only fillers: the test goes on to the next row before
// comparing them.
struct SizeCase {
    const char* text;  // after "/B:"
    SizeParse code;
    const char* op;
    ULONGLONG bound;
};

// Without an operator the condition is LT. The digit count is limited apart from the value: 1
// written with 19 digits is stored, with 20 it is refused. A unit is checked by its product:
// 8388607T is 2^63 - 2^40 and fits, while 8388608T is 2^23 * 2^40 = 2^63, one past the largest
// bound. 9007199254740992K is 2^53 * 2^10 and fails the same way.
const SizeCase kSizeCases[] = {
    {"1000", SizeParse::Stored, "LT", 1000},
    {"ge1000", SizeParse::Stored, "GE", 1000},
    {"Le7", SizeParse::Stored, "LE", 7},
    {"GT0", SizeParse::Stored, "GT", 0},
    {"EQ0", SizeParse::Stored, "EQ", 0},
    {"nE12", SizeParse::Stored, "NE", 12},
    {"0", SizeParse::Stored, "LT", 0},
    {"4294967295", SizeParse::Stored, "LT", 4294967295u},
    {"GE4294967295", SizeParse::Stored, "GE", 4294967295u},
    {"0000000001", SizeParse::Stored, "LT", 1},
    {"999999999", SizeParse::Stored, "LT", 999999999},
    {"3999999999", SizeParse::Stored, "LT", 3999999999u},
    // Past 32 bits, up to 19 digits, leading zeros among them.
    {"4294967296", SizeParse::Stored, "LT", 4294967296ull},
    {"GT5000000000", SizeParse::Stored, "GT", 5000000000ull},
    {"12345678901", SizeParse::Stored, "LT", 12345678901ull},
    {"00000000001", SizeParse::Stored, "LT", 1},
    {"9223372036854775807", SizeParse::Stored, "LT", 9223372036854775807ull},
    {"0000000000000000001", SizeParse::Stored, "LT", 1},
    {"9223372036854775808", SizeParse::InvalidValue, "", 0},
    {"9999999999999999999", SizeParse::InvalidValue, "", 0},
    {"00000000000000000001", SizeParse::InvalidValue, "", 0},
    {"18446744073709551616", SizeParse::InvalidValue, "", 0},
    // Units: powers of 1024, either case, the result within 2^63-1.
    {"GT1K", SizeParse::Stored, "GT", 1024},
    {"LE512k", SizeParse::Stored, "LE", 512 * 1024},
    {"1M", SizeParse::Stored, "LT", 1ull << 20},
    {"gt1g", SizeParse::Stored, "GT", 1ull << 30},
    {"4G", SizeParse::Stored, "LT", 4ull << 30},
    {"2T", SizeParse::Stored, "LT", 2ull << 40},
    {"0K", SizeParse::Stored, "LT", 0},
    {"0000000000000000003T", SizeParse::Stored, "LT", 3ull << 40},
    {"8388607T", SizeParse::Stored, "LT", 8388607ull << 40},
    {"8388608T", SizeParse::InvalidValue, "", 0},  // 2^63
    {"9007199254740992K", SizeParse::InvalidValue, "", 0},
    {"8E", SizeParse::InvalidValue, "", 0},  // no unit beyond T
    {"1P", SizeParse::InvalidValue, "", 0},
    {"K", SizeParse::InvalidValue, "", 0},
    {"GTK", SizeParse::InvalidValue, "", 0},
    {"1KK", SizeParse::InvalidValue, "", 0},
    {"1KB", SizeParse::InvalidValue, "", 0},
    {"1 K", SizeParse::InvalidValue, "", 0},
    {"1.5G", SizeParse::InvalidValue, "", 0},
    {"", SizeParse::InvalidValue, "", 0},
    {"LT", SizeParse::InvalidValue, "", 0},
    {"-5", SizeParse::InvalidValue, "", 0},
    {"+5", SizeParse::InvalidValue, "", 0},
    {"0x10", SizeParse::InvalidValue, "", 0},
    {"XY10", SizeParse::InvalidValue, "", 0},
    {" 10", SizeParse::InvalidValue, "", 0},
};

class SizeConditions : public support::FreshRun {};

TEST_F(SizeConditions, OptionTextsGiveTheirCodeAndCondition) {
    for (const SizeCase& c : kSizeCases) {
        SCOPED_TRACE(std::string("/B:") + c.text);
        // Starts each row with an empty list, so that the condition checked below is the one this
        // row added.
        releaseOptionLists();
        setStartValues(1);
        ASSERT_EQ(addSizeCondition(c.text), c.code);
        const auto& list = settings.sizeConditions;
        // A refused text adds nothing, so there is no entry to compare.
        if (c.code != SizeParse::Stored) {
            EXPECT_EQ(list.count, 0);
            continue;
        }
        // Has to stop the test on failure, because entries[0] is read next.
        ASSERT_EQ(list.count, 1);
        // The operator is kept in capitals however it was typed: "nE12" gives "NE".
        EXPECT_STREQ(list.entries[0].op, c.op);
        EXPECT_EQ(list.entries[0].size, c.bound);
    }
}

// On a full list a valid text gives ListFull, but 2^63 still gives InvalidValue: the text is
// checked before the room. For exclusion patterns the order is the reverse.
TEST_F(SizeConditions, SeventeenthIsRefusedAfterItsCheck) {
    for (int i = 0; i < kListCapacity; ++i) ASSERT_EQ(addSizeCondition("GT5"), SizeParse::Stored);
    EXPECT_EQ(addSizeCondition("EQ0"), SizeParse::ListFull);
    EXPECT_EQ(addSizeCondition("9223372036854775808"), SizeParse::InvalidValue);
    ASSERT_EQ(settings.sizeConditions.count, kListCapacity);
}

TEST_F(SizeConditions, NoMemoryForTheFirstCondition) {
    // Matches the single request for the whole array of kListCapacity conditions, made when the
    // first one is added.
    LxTestFailAllocation(sizeof(SizeCondition) * kListCapacity);
    EXPECT_EQ(addSizeCondition("100"), SizeParse::NoMemory);
    EXPECT_EQ(settings.sizeConditions.count, 0);
    EXPECT_EQ(settings.sizeConditions.entries, nullptr);
}

// 2^32, whose low 32 bits are all zero: a size cut to 32 bits would look like an empty file.
constexpr ULONGLONG kBeyond32 = 4294967296ull;
// 2^63 - 1, the largest bound a text can give.
constexpr ULONGLONG kLargest = 9223372036854775807ull;

// The conditions are joined by "and"; with none, every size matches.
struct MatchCase {
    std::vector<const char*> conditions;
    ULONGLONG size;
    bool expected;
};

// Sizes sit on and beside the bounds, to tell LT from LE and GT from GE. The large rows are chosen
// so that a cut number would give the opposite answer: 5 GiB has the low 32 bits 1073741824, which
// is below 4294967295, so a cut size would pass LT. Likewise 4G as a bound would become 0, and
// "GT4G" would then accept a file of exactly 4 GiB. "GT1000" with "1000" can never hold together,
// so 5000 fails although it meets the first.
const MatchCase kMatchCases[] = {
    {{}, 12345, true},
    {{"1000"}, 999, true},
    {{"1000"}, 1000, false},
    {{"LE1000"}, 1000, true},
    {{"GT1000"}, 1000, false},
    {{"GE1000"}, 1000, true},
    {{"EQ1000"}, 1000, true},
    {{"NE1000"}, 1000, false},
    {{"GT0"}, 0, false},
    {{"GT0"}, 1, true},
    {{"EQ0"}, 0, true},
    {{"0"}, 0, false},
    {{"GE100", "LE200"}, 99, false},
    {{"GE100", "LE200"}, 100, true},
    {{"GE100", "LE200"}, 200, true},
    {{"GE100", "LE200"}, 201, false},
    {{"4294967295"}, 4294967294u, true},
    {{"4294967295"}, 4294967295u, false},
    {{"4294967295"}, kBeyond32, false},
    {{"4294967295"}, 5ull << 30, false},
    {{"LE4294967295"}, 5ull << 30, false},
    {{"EQ4294967295"}, 5ull << 30, false},
    {{"EQ0"}, kBeyond32, false},  // never taken for its low 32 bits
    {{"GT4294967295"}, 4294967295u, false},
    {{"GT4294967295"}, kBeyond32, true},
    {{"GT4294967295"}, 5ull << 30, true},
    {{"GE4294967295"}, kBeyond32, true},
    {{"NE4294967295"}, 5ull << 30, true},
    {{"GT1000", "1000"}, 5000, false},
    // Bounds past 32 bits are whole 64-bit numbers, never cut to their low bits.
    {{"GT4G"}, 5ull << 30, true},
    {{"GT4G"}, 4ull << 30, false},
    {{"GE4G"}, 4ull << 30, true},
    {{"EQ4294967296"}, kBeyond32, true},
    {{"EQ4294967296"}, 0, false},
    {{"LT5G"}, 5ull << 30, false},
    {{"LE5G"}, 5ull << 30, true},
    {{"GT9223372036854775807"}, kLargest, false},
    {{"EQ9223372036854775807"}, kLargest, true},
    {{"LT9223372036854775807"}, kLargest - 1, true},
    {{"GE1K", "LT1M"}, 1023, false},
    {{"GE1K", "LT1M"}, 1024, true},
    {{"GE1K", "LT1M"}, (1u << 20) - 1, true},
    {{"GE1K", "LT1M"}, 1u << 20, false},
};

TEST_F(SizeConditions, EveryConditionMustHold) {
    for (const MatchCase& c : kMatchCases) {
        // Conditions left from the row before would narrow this one as well, since all of them
        // must hold.
        releaseOptionLists();
        setStartValues(1);
        std::string trace;
        for (const char* text : c.conditions) {
            trace += std::string(" /B:") + text;
            // A condition that was not stored would widen the match, so the row ends here rather
            // than give a misleading result.
            ASSERT_EQ(addSizeCondition(text), SizeParse::Stored);
        }
        // Set after the loop, so that a failed match is reported with all its conditions and the
        // size.
        SCOPED_TRACE(trace + " size " + std::to_string(c.size));
        EXPECT_EQ(matchSizes(c.size), c.expected);
    }
}

}  // namespace
