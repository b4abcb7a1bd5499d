// The value parsers of /T:, /B:, /A:, /U:, /EA: and /O:. Input: one byte chooses the parser and
// how often the value is given (to reach the 16-entry limit), the rest is the text after the
// option word. Each parser returns only its own codes, stores at most 16 entries and only
// values that mean what the text says: a date that reads back to itself, the size the digits
// spell, the first 255 or 254 characters of a text; an exclusion pattern that excludes a file
// of its own name, a /U:* that excludes every name, an EA name found again in any letter case;
// and an overwrite pattern whose passes are the values its elements spell.
#include "fuzz/fuzz.h"

#include "nuko/ea/ea.h"
#include "nuko/select/select.h"
#include "nuko/wipe/wipe.h"

#include <cstring>

namespace {

using namespace nuko;

const char* expectedOperator(std::string& text) {
    static const char* const kOperators[] = {"LT", "LE", "GT", "GE", "EQ", "NE"};
    if (text.size() >= 2) {
        for (const char* op : kOperators)
            if (fuzz::upperAscii(text.substr(0, 2)) == op) {
                text.erase(0, 2);
                return op;
            }
    }
    return "LT";
}

// Gives the value `times` times and returns the first answer. The same value gets the same
// answer until 16 entries are stored; past that a value may be dropped or refused, but nothing
// more is stored.
template <typename Add, typename Entry>
auto giveRepeatedly(Add add, const std::string& value, int times, const OptionList<Entry>& list) {
    using Code = decltype(add(""));
    const Code first = add(value.c_str());
    fuzz::require(first != Code::NoMemory, "no memory without a fault");
    for (int i = 1; i < times; ++i) {
        const Code code = add(value.c_str());
        if (i < kListCapacity)
            fuzz::require(code == first, "the same value answered differently");
        else
            fuzz::require(code != Code::NoMemory, "no memory without a fault");
    }
    const int stored = first == Code::Stored ? std::min(times, int(kListCapacity)) : 0;
    fuzz::require(list.count == stored && (list.entries != nullptr) == (stored > 0), "entries stored");
    return first;
}

void dates(const std::string& value, int times) {
    using enum DateParse;
    const DateParse code = giveRepeatedly(addDateCondition, value, times, settings.dateConditions);
    fuzz::require(code == Stored || code == InvalidValue || code == YearOutOfRange, "a /T: code");
    if (code != Stored) return;
    std::string rest = value;
    const char* op = expectedOperator(rest);
    fuzz::require(rest.size() <= 16, "a date text over 16 characters accepted");
    const DateCondition& c = settings.dateConditions.entries[0];
    fuzz::require(std::strcmp(c.op, op) == 0, "date operator");
    fuzz::require(c.date.month >= 1 && c.date.month <= 12 && c.date.day >= 1 && c.date.day <= 31 &&
                      c.time.hours <= 23 && c.time.minutes <= 59 && c.time.twosecs == 0,
                  "date fields out of range");
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u-%02u-%02u", unsigned(c.date.year) + 1980, unsigned(c.date.month),
                  unsigned(c.date.day), unsigned(c.time.hours), unsigned(c.time.minutes));
    FDATE date;
    FTIME time;
    fuzz::require(parseDateText(text, date, time) == DateText::Valid, "a stored date does not read back");
    fuzz::require(compareStamp(date, time, c.date, c.time) == 0, "a stored date reads back to another");
}

// The bound the text spells, worked out here on its own: digits (at most 19), then K, M, G or T.
bool spelledBound(std::string rest, unsigned long long& bound) {
    int shift = 0;
    if (!rest.empty()) {
        const std::size_t unit = std::string_view("KMGT").find(fuzz::upperAscii(rest.back()));
        if (unit != std::string::npos) {
            shift = 10 * int(unit + 1);
            rest.pop_back();
        }
    }
    if (rest.empty() || rest.size() > 19 || rest.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long long count = std::stoull(rest);
    const unsigned __int128 bytes = (unsigned __int128)count << shift;
    if (bytes > 9223372036854775807ull) return false;
    bound = (unsigned long long)bytes;
    return true;
}

void sizes(const std::string& value, int times) {
    std::string rest = value;
    const char* op = expectedOperator(rest);
    unsigned long long bound = 0;
    const bool valid = spelledBound(rest, bound);
    using enum SizeParse;
    const SizeParse code = giveRepeatedly(addSizeCondition, value, times, settings.sizeConditions);
    fuzz::require(code == (valid ? Stored : InvalidValue), "a /B: code");
    if (!valid) return;
    const SizeCondition& c = settings.sizeConditions.entries[0];
    fuzz::require(std::strcmp(c.op, op) == 0 && c.size == bound, "a size stored differently");
    // A file of exactly the bound's size, compared in 64 bits.
    const bool equalHolds =
        std::string_view(op) == "LE" || std::string_view(op) == "GE" || std::string_view(op) == "EQ";
    fuzz::require(matchSizes(bound) == equalHolds, "a file of the bound's size");
}

// A text longer than its slot is stored cut, or refused whole; never anything else.
template <typename Code>
void expectTextAnswer(Code code, const std::string& value, std::size_t limit, const char* stored) {
    if (value.empty()) return fuzz::require(code == Code::InvalidValue, "an empty text accepted");
    if (value.size() <= limit) fuzz::require(code == Code::Stored, "a text that fits refused");
    if (code == Code::Stored) fuzz::require(stored == value.substr(0, limit), "a text stored differently");
}

void strings(const std::string& value, int times) {
    const SearchParse code = giveRepeatedly(addSearchString, value, times, settings.searchStrings);
    expectTextAnswer(code, value, kPartMax, code == SearchParse::Stored ? settings.searchStrings.entries[0].text : "");
}

void exclusions(const std::string& value, int times) {
    using enum ExcludeParse;
    const ExcludeParse code =
        giveRepeatedly(addExcludePattern, value, std::min(times, int(kListCapacity)), settings.excludePatterns);
    fuzz::require(code == Stored || code == InvalidValue || code == PatternHasPath || code == PatternTooLong,
                  "a /U: code");
    if (code == Stored) {
        const std::string pattern = settings.excludePatterns.entries[0].text;
        fuzz::require(pattern == value.substr(0, kPatternMax), "a pattern stored differently");
        const bool full = settings.excludePatterns.count == kListCapacity;
        fuzz::require(addExcludePattern(value.c_str()) == (full ? TooManyPatterns : Stored), "the 17th pattern");
        // A file whose name is the pattern itself, in other letter case, is excluded.
        if (pattern.find_first_of("*?") == std::string::npos && pattern.size() == value.size()) {
            const std::string path = "C:\\DIR\\" + fuzz::upperAscii(pattern);
            fuzz::require(isExcluded(path.c_str()), "a file named as its pattern is not excluded");
        }
    }
    // /U:* excludes every name.
    releaseOptionLists();
    setStartValues(1);
    fuzz::require(addExcludePattern("*") == Stored, "/U:* refused");
    if (!value.empty() && value.size() <= kPartMax && value.find('\\') == std::string::npos) {
        const std::string path = "C:\\DIR\\" + value;
        fuzz::require(isExcluded(path.c_str()), "/U:* does not exclude a name");
    }
}

void eaNames(const std::string& value, int times) {
    using enum EaNameParse;
    const EaNameParse code = giveRepeatedly(addEaName, value, times, settings.eaNames);
    expectTextAnswer(code, value, kPartMax, code == Stored ? settings.eaNames.entries[0].text : "");
    if (code != Stored) return;
    const std::string stored = value.substr(0, kPartMax);
    fuzz::require(settings.eaNames.entries[0].text == stored, "a name stored differently");
    fuzz::require(eaNameListed(fuzz::upperAscii(stored).c_str()), "an EA name not found in capitals");
    std::string lower = stored;
    for (char& c : lower) c = fuzz::lowerAscii(c);
    fuzz::require(eaNameListed(lower.c_str()), "an EA name not found in small letters");
    selectAllEas();
    fuzz::require(settings.eaNames.count == -1 && settings.eaNames.entries == nullptr, "/EA keeps the names");
    fuzz::require(addEaName(value.c_str()) == Stored && settings.eaNames.count == -1, "a name after /EA counts");
}

// The pass values the pattern spells, worked out here on its own; false when it is invalid.
bool spelledPasses(std::string_view text, std::vector<BYTE>& passes) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (text.empty()) return false;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\\') {
            passes.push_back(BYTE(text[i++]));
        } else if (i + 1 < text.size() && text[i + 1] == '\\') {
            passes.push_back('\\');
            i += 2;
        } else if (i + 3 < text.size() && digit(text[i + 1]) && digit(text[i + 2]) && digit(text[i + 3])) {
            const int value = (text[i + 1] - '0') * 100 + (text[i + 2] - '0') * 10 + (text[i + 3] - '0');
            if (value > 255) return false;
            passes.push_back(BYTE(value));
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

std::vector<BYTE> cursorPasses() {
    std::vector<BYTE> passes;
    BYTE value = 0;
    fuzz::require(firstPatternByte(value) == PatternStep::Value, "firstPatternByte");
    passes.push_back(value);
    while (passes.size() <= kPatternMax + 1 && nextPatternByte(value) == PatternStep::Value) passes.push_back(value);
    return passes;
}

void overwritePattern(const std::string& value) {
    // As the option parser stores it: cut to 254 characters, checked as stored.
    copyCut(settings.overwritePattern, value.c_str(), kPatternMax);
    const std::string stored = settings.overwritePattern;
    std::vector<BYTE> expected;
    const bool valid = spelledPasses(stored, expected);
    fuzz::require((validatePattern(stored.c_str()) == PatternCheck::Valid) == valid, "validatePattern");
    if (!valid) return;
    fuzz::require(cursorPasses() == expected, "the passes differ from the pattern's elements");
    // The same passes spelled as escapes alone.
    std::string escaped;
    for (BYTE pass : expected) {
        char element[5];
        std::snprintf(element, sizeof element, "\\%03u", unsigned(pass));
        escaped += element;
    }
    if (escaped.size() > kPatternMax) return;
    copyCut(settings.overwritePattern, escaped.c_str(), kPatternMax);
    fuzz::require(validatePattern(settings.overwritePattern) == PatternCheck::Valid, "escapes refused");
    fuzz::require(cursorPasses() == expected, "escapes spell other passes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int parser = data[0] % 6;
    const int times = 1 + (data[0] / 6) % 20;
    const std::string value = fuzz::cString(fuzz::asText(data + 1, size - 1));
    releaseOptionLists();
    setStartValues(1);
    switch (parser) {
    case 0: dates(value, times); break;
    case 1: sizes(value, times); break;
    case 2: strings(value, times); break;
    case 3: exclusions(value, times); break;
    case 4: eaNames(value, times); break;
    case 5: overwritePattern(value); break;
    }
    releaseOptionLists();
    return 0;
}
