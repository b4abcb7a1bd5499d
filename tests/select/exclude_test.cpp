// /U: texts and the exclusion test of file names.
#include "nuko/select/select.h"
#include "support/fresh_run.h"

#include <string>
#include <vector>

using namespace nuko;

namespace {

// One row: a text for addExcludePattern and the code it must give. The text is a std::string so
// that rows can be built to an exact length at the limit.
struct PatternCode {
    std::string text;  // after "/U:"
    ExcludeParse code;
};

// A colon or backslash anywhere, and the names "." and "..", count as a path, while a text that
// merely begins with a dot, such as ".txt", is an invalid value. The long rows bracket the limit:
// 254 characters are stored, 255 are refused.
const PatternCode kPatternCodes[] = {
    {"README.TXT", ExcludeParse::Stored},
    {"*.BAK", ExcludeParse::Stored},
    {"*", ExcludeParse::Stored},
    {"TMP*", ExcludeParse::Stored},
    {"abc.", ExcludeParse::Stored},
    {"C:X.TXT", ExcludeParse::PatternHasPath},
    {"SUB\\X.TXT", ExcludeParse::PatternHasPath},
    {"..", ExcludeParse::PatternHasPath},
    {".", ExcludeParse::PatternHasPath},
    {"X\\", ExcludeParse::PatternHasPath},
    {"\\X", ExcludeParse::PatternHasPath},
    {".txt", ExcludeParse::InvalidValue},
    {"", ExcludeParse::InvalidValue},
    {std::string(256, 'a'), ExcludeParse::PatternTooLong},
    {std::string(250, 'a') + "." + std::string(256, 'b'), ExcludeParse::PatternTooLong},
    {std::string(255, 'a'), ExcludeParse::PatternTooLong},  // cut, it would no longer protect its name
    {std::string(254, 'a'), ExcludeParse::Stored},
};

// Tests that add patterns without releasing the lists first rely on the fixture for an empty list:
// entries[0] has to be their own first pattern.
class ExcludePatterns : public support::FreshRun {};

TEST_F(ExcludePatterns, OptionTextsGiveTheirCode) {
    for (const PatternCode& c : kPatternCodes) {
        SCOPED_TRACE("/U:" + c.text);
        // Each row needs an empty list, or the count of 1 checked below would fail from the second
        // stored row on.
        releaseOptionLists();
        setStartValues(1);
        ASSERT_EQ(addExcludePattern(c.text.c_str()), c.code);
        // A refused text must leave no entry behind.
        EXPECT_EQ(settings.excludePatterns.count, c.code == ExcludeParse::Stored ? 1 : 0);
    }
}

TEST_F(ExcludePatterns, StoredAsTypedAndWhole) {
    ASSERT_EQ(addExcludePattern("ReadMe.Txt"), ExcludeParse::Stored);
    // 254 characters is the longest text accepted, so this shows that the last character is kept
    // too.
    const std::string longName(254, 'q');
    ASSERT_EQ(addExcludePattern(longName.c_str()), ExcludeParse::Stored);
    EXPECT_STREQ(settings.excludePatterns.entries[0].text, "ReadMe.Txt");
    EXPECT_EQ(settings.excludePatterns.entries[1].text, longName);
}

TEST_F(ExcludePatterns, SeventeenthIsRefusedEvenWhenValid) {
    // Equal patterns are not merged: each repeat takes a place of its own, which is what fills the
    // list here.
    for (int i = 0; i < kListCapacity; ++i) ASSERT_EQ(addExcludePattern("*.BAK"), ExcludeParse::Stored);
    EXPECT_EQ(addExcludePattern("*.OLD"), ExcludeParse::TooManyPatterns);
    EXPECT_EQ(addExcludePattern("C:\\X"), ExcludeParse::TooManyPatterns);  // before the text is looked at
    EXPECT_EQ(settings.excludePatterns.count, kListCapacity);
}

TEST_F(ExcludePatterns, NoMemoryForTheFirstPattern) {
    // The size is that of a full list, since room for all kListCapacity patterns is requested with
    // the first one.
    LxTestFailAllocation(sizeof(TextSlot255) * kListCapacity);
    EXPECT_EQ(addExcludePattern("*.BAK"), ExcludeParse::NoMemory);
    EXPECT_EQ(settings.excludePatterns.count, 0);
    EXPECT_EQ(settings.excludePatterns.entries, nullptr);
}

// The name stands without a directory; the test puts one before it. One matching pattern is enough
// to exclude it.
struct NameCase {
    std::vector<const char*> patterns;
    const char* name;
    bool excluded;
};

// A pattern must cover the whole name: "README" leaves README.TXT alone and "*.BAK" leaves
// Notes.bak1 alone. With "*.TXT" and "*.BAK", old.bak fails the first and is excluded by the
// second.
const NameCase kNameCases[] = {
    {{"README.TXT"}, "readme.txt", true},
    {{"README.TXT"}, "README.TXT", true},
    {{"README.TXT"}, "README.TXT.OLD", false},
    {{"README"}, "README.TXT", false},
    {{"*.BAK"}, "Notes.bak", true},
    {{"*.BAK"}, "Notes.txt", false},
    {{"*.BAK"}, "Notes.bak1", false},
    {{"*"}, "anything at all.x", true},
    {{"*"}, "README", true},
    {{"DATA?.DAT"}, "data7.dat", true},
    {{"DATA?.DAT"}, "file7.dat", false},
    {{"TMP*"}, "tmp0001", true},
    {{"TMP*"}, "xtmp0001", false},
    {{"*.TXT", "*.BAK"}, "old.bak", true},
    {{"*.TXT", "*.BAK"}, "old.doc", false},
    {{"a.txt"}, "\xc4.txt", false},  // only A to Z are folded
    {{"\xe4.txt"}, "\xc4.txt", false},
};

TEST_F(ExcludePatterns, NamesMatchedWithoutRegardToCase) {
    for (const NameCase& c : kNameCases) {
        releaseOptionLists();
        setStartValues(1);
        std::string trace = std::string("file ") + c.name;
        for (const char* pattern : c.patterns) {
            trace += std::string(" /U:") + pattern;
            // Stops the test if a pattern is not stored, since a row expecting false would
            // otherwise pass for want of it.
            ASSERT_EQ(addExcludePattern(pattern), ExcludeParse::Stored);
        }
        SCOPED_TRACE(trace);
        EXPECT_EQ(isExcluded((std::string("C:\\WORK\\SUB\\") + c.name).c_str()), c.excluded);
    }
}

TEST_F(ExcludePatterns, OnlyTheNameAfterTheLastBackslashCounts) {
    // "*" matches whatever name is found, so the results below depend only on whether there is
    // one.
    ASSERT_EQ(addExcludePattern("*"), ExcludeParse::Stored);
    EXPECT_TRUE(isExcluded("C:\\x"));
    EXPECT_FALSE(isExcluded("C:\\WORK\\"));  // no name
    EXPECT_FALSE(isExcluded("C:x"));         // no backslash
}

// A pattern whose edit of a long name cannot fit must not keep the patterns after it from
// protecting the file.
TEST_F(ExcludePatterns, FailingEditDoesNotStopTheLaterPatterns) {
    // The name has 250 characters and the pattern 254, the most that is accepted. The star carries
    // over the whole name, which has no Z, and 253 more characters follow: 503 in all.
    const std::string name = std::string(246, 'n') + ".bak";
    const std::string overflowing = "*" + std::string(253, 'Z');
    BYTE scratch[kPathBuffer];
    // Proves that this edit really fails; if it succeeded, the test would show nothing about later
    // patterns.
    ASSERT_NE(DosEditName(1, name.c_str(), overflowing.c_str(), scratch, sizeof scratch), NO_ERROR);
    // The failing pattern has to go in first, so that "*.BAK" comes after it in the list.
    ASSERT_EQ(addExcludePattern(overflowing.c_str()), ExcludeParse::Stored);
    ASSERT_EQ(addExcludePattern("*.BAK"), ExcludeParse::Stored);
    EXPECT_TRUE(isExcluded(("C:\\" + name).c_str()));
}

}  // namespace
