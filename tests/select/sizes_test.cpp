// /B: texts and the size test, with sizes beyond 32 bits.
#include "nuko/select/select.h"
#include "support/fresh_run.h"

#include <string>
#include <vector>

using namespace nuko;

namespace {

struct SizeCase {
    const char* text;  // after "/B:"
    SizeParse code;
    const char* op;
    ULONG bound;
};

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
    {"4294967296", SizeParse::InvalidValue, "", 0},
    {"4300000000", SizeParse::InvalidValue, "", 0},
    {"9999999999", SizeParse::InvalidValue, "", 0},
    {"12345678901", SizeParse::InvalidValue, "", 0},
    {"00000000001", SizeParse::InvalidValue, "", 0},
    {"", SizeParse::InvalidValue, "", 0},
    {"LT", SizeParse::InvalidValue, "", 0},
    {"-5", SizeParse::InvalidValue, "", 0},
    {"+5", SizeParse::InvalidValue, "", 0},
    {"1K", SizeParse::InvalidValue, "", 0},
    {"0x10", SizeParse::InvalidValue, "", 0},
    {"XY10", SizeParse::InvalidValue, "", 0},
    {" 10", SizeParse::InvalidValue, "", 0},
};

class SizeConditions : public support::FreshRun {};

TEST_F(SizeConditions, OptionTextsGiveTheirCodeAndCondition) {
    for (const SizeCase& c : kSizeCases) {
        SCOPED_TRACE(std::string("/B:") + c.text);
        releaseOptionLists();
        setStartValues(1);
        ASSERT_EQ(addSizeCondition(c.text), c.code);
        const auto& list = settings.sizeConditions;
        if (c.code != SizeParse::Stored) {
            EXPECT_EQ(list.count, 0);
            continue;
        }
        ASSERT_EQ(list.count, 1);
        EXPECT_STREQ(list.entries[0].op, c.op);
        EXPECT_EQ(list.entries[0].size, c.bound);
    }
}

TEST_F(SizeConditions, SeventeenthIsRefusedAfterItsCheck) {
    for (int i = 0; i < kListCapacity; ++i) ASSERT_EQ(addSizeCondition("GT5"), SizeParse::Stored);
    EXPECT_EQ(addSizeCondition("EQ0"), SizeParse::ListFull);
    EXPECT_EQ(addSizeCondition("4294967296"), SizeParse::InvalidValue);
    ASSERT_EQ(settings.sizeConditions.count, kListCapacity);
}

TEST_F(SizeConditions, NoMemoryForTheFirstCondition) {
    LxTestFailAllocation(sizeof(SizeCondition) * kListCapacity);
    EXPECT_EQ(addSizeCondition("100"), SizeParse::NoMemory);
    EXPECT_EQ(settings.sizeConditions.count, 0);
    EXPECT_EQ(settings.sizeConditions.entries, nullptr);
}

constexpr ULONGLONG kBeyond32 = 4294967296ull;  // one byte more than any bound

struct MatchCase {
    std::vector<const char*> conditions;
    ULONGLONG size;
    bool expected;
};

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
};

TEST_F(SizeConditions, EveryConditionMustHold) {
    for (const MatchCase& c : kMatchCases) {
        releaseOptionLists();
        setStartValues(1);
        std::string trace;
        for (const char* text : c.conditions) {
            trace += std::string(" /B:") + text;
            ASSERT_EQ(addSizeCondition(text), SizeParse::Stored);
        }
        SCOPED_TRACE(trace + " size " + std::to_string(c.size));
        EXPECT_EQ(matchSizes(c.size), c.expected);
    }
}

}  // namespace
