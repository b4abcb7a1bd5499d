// The overwrite pattern: its check, and the cursor that yields one pass value per element.
// An element is a plain character, a pair of backslashes, or a backslash and three digits.
#include "nuko/wipe/wipe.h"

#include "nuko/core/ascii.h"

#include <cstddef>

namespace nuko {

namespace {

// Position in settings.overwritePattern of the next element, for the file this thread
// overwrites.
thread_local std::size_t cursor = 0;

bool isEscape(const char* at) { return at[0] == '\\' && isDigit(at[1]) && isDigit(at[2]) && isDigit(at[3]); }

int escapeValue(const char* at) { return 100 * (at[1] - '0') + 10 * (at[2] - '0') + (at[3] - '0'); }

// Decodes the element at `at` and returns how many characters it takes. Never steps over the
// terminator, whatever the text.
std::size_t decodeElement(const char* at, BYTE& value) {
    if (isEscape(at)) {
        value = BYTE(escapeValue(at) % 256);
        return 4;
    }
    if (at[0] == '\\' && at[1] == '\\') {
        value = '\\';
        return 2;
    }
    value = BYTE(at[0]);
    return 1;
}

}  // namespace

PatternCheck validatePattern(const char* text) {
    if (*text == '\0') return PatternCheck::Invalid;
    while (*text != '\0') {
        if (*text != '\\') {
            ++text;
        } else if (text[1] == '\\') {
            text += 2;
        } else if (isEscape(text) && escapeValue(text) <= 255) {
            text += 4;
        } else {
            return PatternCheck::Invalid;
        }
    }
    return PatternCheck::Valid;
}

PatternStep firstPatternByte(BYTE& value) {
    cursor = 0;
    const char* pattern = settings.overwritePattern;
    if (*pattern == '\0') {
        value = 0;  // an empty pattern is one pass of zeros
        return PatternStep::Value;
    }
    cursor = decodeElement(pattern, value);
    return PatternStep::Value;
}

PatternStep nextPatternByte(BYTE& value) {
    const char* at = settings.overwritePattern + cursor;
    if (*at == '\0') return PatternStep::End;
    cursor += decodeElement(at, value);
    return PatternStep::Value;
}

}  // namespace nuko
