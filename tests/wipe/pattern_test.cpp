// The overwrite pattern as the user types it: which texts are accepted, and the pass values
// the cursor yields from them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nuko/wipe/wipe.h"

namespace {

using nuko::settings;

void setPattern(const std::string& text) {
    ASSERT_LE(text.size(), std::size_t(nuko::kPatternMax));
    // The field is cleared first because memcpy brings no terminator: after a longer pattern, a
    // shorter one would otherwise keep the old tail.
    std::memset(settings.overwritePattern, 0, sizeof settings.overwritePattern);
    std::memcpy(settings.overwritePattern, text.data(), text.size());
}

// Walks the cursor over the stored pattern from its start until it stops yielding values. The
// first step is expected to give a value whatever is stored, so the list has at least one entry.
std::vector<int> passes() {
    std::vector<int> values;
    // No expected list holds 0xEE, so it would show up if the first step reported a value without
    // setting one.
    BYTE value = 0xEE;
    EXPECT_EQ(nuko::firstPatternByte(value), nuko::PatternStep::Value);
    values.push_back(value);
    while (nuko::nextPatternByte(value) == nuko::PatternStep::Value) values.push_back(value);
    return values;
}

struct ValidCase {
    const char* text;
    std::vector<int> passes;
};

// The compiler halves the backslashes: "\\2555" is the text \2555, where exactly three digits make
// 255 and the last 5 stands for itself, code 53.
const ValidCase kValid[] = {
    {"A\\000", {65, 0}},
    {"\\\\", {92}},
    {"\\2555", {255, 53}},
    {"AB", {65, 66}},
    {"\\000\\255", {0, 255}},
    {"\\000A", {0, 65}},  // a zero pass does not end the pattern
    {"\\\\\\\\", {92, 92}},
    {"\\\\065", {92, 48, 54, 53}},  // the pair is taken whole, the digits stand for themselves
    {"\xE9\xFF", {0xE9, 0xFF}},
    {"\\0651", {65, 49}},
};

TEST(OverwritePattern, ValidTextsAndTheirPasses) {
    for (const ValidCase& row : kValid) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(nuko::validatePattern(row.text), nuko::PatternCheck::Valid);
        // The check reads the text it is given, but the cursor reads the settings, so the row must
        // be stored before passes() runs.
        setPattern(row.text);
        EXPECT_EQ(passes(), row.passes);
    }
}

TEST(OverwritePattern, InvalidTexts) {
    const char* const invalid[] = {
        "", "\\256", "\\25", "\\2x", "A\\", "\\\\\\", "\\999", "AB\\25", "\\x", "\\", "\\1", "\\\\\\2", "\\300A",
    };
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        EXPECT_EQ(nuko::validatePattern(text), nuko::PatternCheck::Invalid);
    }
}

// The option parser cuts the typed text after 254 characters and checks what it stored.
TEST(OverwritePattern, CutTextIsCheckedAsStored) {
    const auto cut = [](const std::string& typed) { return typed.substr(0, nuko::kPatternMax); };
    // The cut keeps 252 letters, the backslash and one digit, so the escape is incomplete. In the
    // next case only the first backslash of the pair survives, as character 254.
    EXPECT_EQ(nuko::validatePattern(cut(std::string(252, 'A') + "\\000" + std::string(44, 'B')).c_str()),
              nuko::PatternCheck::Invalid);
    EXPECT_EQ(nuko::validatePattern(cut(std::string(253, 'A') + "\\\\" + std::string(45, 'B')).c_str()),
              nuko::PatternCheck::Invalid);
    // 250 letters and a four-character escape fill the 254 exactly, so only the Bs are lost.
    EXPECT_EQ(nuko::validatePattern(cut(std::string(250, 'A') + "\\000" + std::string(46, 'B')).c_str()),
              nuko::PatternCheck::Valid);
    const std::string full = cut(std::string(250, 'x') + "\\\\" + std::string(48, 'y'));
    EXPECT_EQ(nuko::validatePattern(full.c_str()), nuko::PatternCheck::Valid);
    setPattern(full);
    // 250 x, one backslash from the pair and the two y that fit: 253 passes from 254 stored
    // characters.
    EXPECT_EQ(passes().size(), 250u + 1 + 2);
}

// validatePattern rejects an empty text, yet an empty stored pattern still gives one pass.
TEST(OverwritePattern, EmptyPatternIsOnePassOfZeros) {
    setPattern("");
    EXPECT_EQ(passes(), std::vector<int>{0});
}

TEST(OverwritePattern, CursorStaysAtTheEndAndRestartsForTheNextFile) {
    setPattern("XY");
    EXPECT_EQ(passes(), (std::vector<int>{'X', 'Y'}));
    // The 7 must survive the call: a step that reports the end leaves the caller's value alone.
    BYTE value = 7;
    EXPECT_EQ(nuko::nextPatternByte(value), nuko::PatternStep::End);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(passes(), (std::vector<int>{'X', 'Y'}));
}

}  // namespace
