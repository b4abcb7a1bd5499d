// /B: conditions: a bound in bytes that a file's size must stand in a relation to.
#include "nuko/select/compare.h"
#include "nuko/select/select.h"

#include "nuko/core/ascii.h"

#include <cstring>
#include <string_view>

namespace nuko {

namespace {

// Linux files are larger than the seed's 32-bit bound: a bound is a signed 64-bit count of
// bytes, written in at most 19 digits (leading zeros count), with an optional unit.
constexpr std::string_view kLargestBound = "9223372036854775807";
constexpr ULONGLONG kBoundMax = 9223372036854775807ull;

struct Unit {
    char letter;
    int shift;  // a power of 1024
};
constexpr Unit kUnits[] = {{'K', 10}, {'M', 20}, {'G', 30}, {'T', 40}};

// Tested on the text first, so that no conversion can overflow.
bool isCount(std::string_view digits) {
    if (digits.empty() || !isAllDigits(digits) || digits.size() > kLargestBound.size()) return false;
    return digits.size() < kLargestBound.size() || digits <= kLargestBound;
}

ULONGLONG countValue(std::string_view digits) {
    ULONGLONG value = 0;
    for (char digit : digits) value = value * 10 + ULONGLONG(digit - '0');
    return value;
}

// The bytes a /B: text names, or false when it names none: digits, then K, M, G or T (either
// case) that multiply by 1024 per step, and never more than 2^63-1 in all.
bool parseBound(std::string_view text, ULONGLONG& bound) {
    int shift = 0;
    if (!text.empty()) {
        const char last = asciiUpper(text.back());
        for (const Unit& unit : kUnits) {
            if (last != unit.letter) continue;
            shift = unit.shift;
            text.remove_suffix(1);
            break;
        }
    }
    if (!isCount(text)) return false;
    const ULONGLONG count = countValue(text);
    if (count > (kBoundMax >> shift)) return false;
    bound = count << shift;
    return true;
}

}  // namespace

SizeParse addSizeCondition(const char* text) {
    const char* op = takeCompareOp(text);
    ULONGLONG bound = 0;
    if (!parseBound(text, bound)) return SizeParse::InvalidValue;
    OptionList<SizeCondition>& list = settings.sizeConditions;
    // A condition narrows what is deleted: one that cannot be kept must not be dropped.
    if (list.count >= kListCapacity) return SizeParse::ListFull;
    if (!list.ensureBlock()) return SizeParse::NoMemory;
    SizeCondition& entry = list.entries[list.count];
    entry.size = bound;
    std::memset(entry.op, 0, sizeof entry.op);
    std::memcpy(entry.op, op, 2);
    ++list.count;
    return SizeParse::Stored;
}

bool matchSizes(ULONGLONG size) {
    const OptionList<SizeCondition>& list = settings.sizeConditions;
    for (short i = 0; i < list.count; ++i) {
        const SizeCondition& condition = list.entries[i];
        const ULONGLONG bound = condition.size;
        if (!relationHolds(condition.op, size < bound ? -1 : (size > bound ? 1 : 0))) return false;
    }
    return true;
}

}  // namespace nuko
