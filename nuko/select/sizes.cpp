// /B: conditions: a bound in bytes that a file's size must stand in a relation to.
#include "nuko/select/compare.h"
#include "nuko/select/select.h"

#include "nuko/core/ascii.h"

#include <cstring>

namespace nuko {

namespace {

constexpr const char* kLargestBound = "4294967295";  // the largest unsigned 32-bit number
constexpr std::size_t kBoundDigits = 10;

// Tested on the text, so that no conversion can overflow; leading zeros count as digits.
bool isBound(const char* digits) {
    const std::size_t length = std::strlen(digits);
    if (length == 0 || !isAllDigits(digits) || length > kBoundDigits) return false;
    return length < kBoundDigits || std::strcmp(digits, kLargestBound) <= 0;
}

ULONG boundValue(const char* digits) {
    ULONG value = 0;
    for (; *digits != '\0'; ++digits) value = value * 10 + ULONG(*digits - '0');
    return value;
}

}  // namespace

SizeParse addSizeCondition(const char* text) {
    const char* op = takeCompareOp(text);
    if (!isBound(text)) return SizeParse::InvalidValue;
    OptionList<SizeCondition>& list = settings.sizeConditions;
    // A condition narrows what is deleted: one that cannot be kept must not be dropped.
    if (list.count >= kListCapacity) return SizeParse::ListFull;
    const ULONG bound = boundValue(text);
    if (!list.ensureBlock()) return SizeParse::NoMemory;
    SizeCondition& entry = list.entries[list.count];
    entry.size = bound;
    std::memset(entry.op, 0, sizeof entry.op);
    std::memcpy(entry.op, op, 2);
    ++list.count;
    return SizeParse::Stored;
}

// Compared in 64 bits: a file of more than 4294967295 bytes is greater than every bound.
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
