// The operator that opens a /T: or /B: value, and what it asks of an ordering.
#include "nuko/select/compare.h"

#include "nuko/core/ascii.h"
#include "nuko/select/select.h"

#include <cstring>

namespace nuko {

namespace {

constexpr const char* kKeywords[] = {"LT", "LE", "GT", "GE", "EQ", "NE"};

}  // namespace

const char* takeCompareOp(const char*& text) {
    for (const char* keyword : kKeywords) {
        if (asciiUpper(text[0]) == keyword[0] && asciiUpper(text[1]) == keyword[1]) {
            text += 2;
            return keyword;
        }
    }
    return kKeywords[0];  // no keyword: "LT", and the text stays as it is
}

bool relationHolds(const char* op, int order) {
    if (std::strcmp(op, "LT") == 0) return order < 0;
    if (std::strcmp(op, "LE") == 0) return order <= 0;
    if (std::strcmp(op, "GT") == 0) return order > 0;
    if (std::strcmp(op, "GE") == 0) return order >= 0;
    if (std::strcmp(op, "EQ") == 0) return order == 0;
    return order != 0;  // "NE"
}

}  // namespace nuko
