// The list of EA names that /EA:NAME fills and /EA empties.
#include "nuko/ea/ea.h"
#include "platform/testhooks.h"
#include "support/fresh_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nuko::settings;

// Fills the name list through addEaName or switches it to everything through selectAllEas, then
// checks the lookup and the raw count and entries in the global settings. The tests count on
// starting with count 0 and no table; a count of -1 stands for all EAs selected.
class EaNames : public support::FreshRun {};

TEST_F(EaNames, EmptyNameIsInvalidAndAllocatesNothing) {
    EXPECT_EQ(nuko::addEaName(""), nuko::EaNameParse::InvalidValue);
    EXPECT_EQ(settings.eaNames.count, 0);
    EXPECT_EQ(settings.eaNames.entries, nullptr);
}

TEST_F(EaNames, EmptyNameIsInvalidEvenWhenAllAreSelected) {
    nuko::selectAllEas();
    EXPECT_EQ(nuko::addEaName(""), nuko::EaNameParse::InvalidValue);
}

TEST_F(EaNames, SixteenNamesAreKeptAndTheSeventeenthIsDroppedSilently) {
    for (int i = 1; i <= 16; ++i)
        ASSERT_EQ(nuko::addEaName(("NAME" + std::to_string(i)).c_str()), nuko::EaNameParse::Stored);
    // Stored does not prove that a name was kept: a full table gives the same answer.
    EXPECT_EQ(nuko::addEaName("NAME17"), nuko::EaNameParse::Stored);
    EXPECT_EQ(settings.eaNames.count, 16);
    EXPECT_TRUE(nuko::eaNameListed("NAME1"));
    EXPECT_TRUE(nuko::eaNameListed("NAME16"));
    EXPECT_FALSE(nuko::eaNameListed("NAME17"));
}

TEST_F(EaNames, LongNameIsCutAfterItsCharacter255) {
    // 300 characters, with distinct letters around the cut: 250 plus 5 makes F the last one kept
    // and G the first one lost, so a cut that is off by one shows.
    const std::string longName = std::string(250, 'a') + "BCDEFGHIJ" + std::string(41, 'z');
    ASSERT_EQ(nuko::addEaName(longName.c_str()), nuko::EaNameParse::Stored);
    EXPECT_EQ(std::string(settings.eaNames.entries[0].text), longName.substr(0, 255));
    EXPECT_TRUE(nuko::eaNameListed(longName.substr(0, 255).c_str()));
    // The lookup does not cut its argument, so the full name no longer equals the stored one.
    EXPECT_FALSE(nuko::eaNameListed(longName.c_str()));
    EXPECT_FALSE(nuko::eaNameListed(longName.substr(0, 254).c_str()));
}

TEST_F(EaNames, SelectingAllReleasesTheTableAndIgnoresLaterNames) {
    ASSERT_EQ(nuko::addEaName("A"), nuko::EaNameParse::Stored);
    nuko::selectAllEas();
    EXPECT_EQ(settings.eaNames.count, -1);
    EXPECT_EQ(settings.eaNames.entries, nullptr);
    EXPECT_EQ(nuko::addEaName("B"), nuko::EaNameParse::Stored);
    EXPECT_EQ(settings.eaNames.count, -1);
    EXPECT_EQ(settings.eaNames.entries, nullptr);
    // False even while all are selected, so a caller has to look at the count of -1 as well.
    EXPECT_FALSE(nuko::eaNameListed("A"));
    EXPECT_FALSE(nuko::eaNameListed("B"));
}

TEST_F(EaNames, SelectingAllWithoutNamesReleasesNothing) {
    nuko::selectAllEas();
    nuko::selectAllEas();
    EXPECT_EQ(settings.eaNames.count, -1);
    EXPECT_EQ(settings.eaNames.entries, nullptr);
}

TEST_F(EaNames, OnlyTheFirstNameTakesMemory) {
    // The size of the whole table, so the fault hits the one allocation that the first name makes.
    LxTestFailAllocation(sizeof(nuko::TextSlot256) * nuko::kListCapacity);
    EXPECT_EQ(nuko::addEaName("A"), nuko::EaNameParse::NoMemory);
    EXPECT_EQ(settings.eaNames.count, 0);
    EXPECT_EQ(settings.eaNames.entries, nullptr);

    // The failed call used up the fault and left the list empty but usable.
    ASSERT_EQ(nuko::addEaName("A"), nuko::EaNameParse::Stored);
    LxTestFailAllocation(sizeof(nuko::TextSlot256) * nuko::kListCapacity);
    EXPECT_EQ(nuko::addEaName("B"), nuko::EaNameParse::Stored);
    EXPECT_EQ(settings.eaNames.count, 2);
}

TEST_F(EaNames, MatchIgnoresAsciiLetterCaseOnly) {
    ASSERT_EQ(nuko::addEaName(".SUBJECT"), nuko::EaNameParse::Stored);
    ASSERT_EQ(nuko::addEaName("Icon\xC4"), nuko::EaNameParse::Stored);
    struct Case {
        const char* name;
        bool listed;
    };
    // 0xC4 and 0xE4 differ by 0x20, just as an ASCII capital and its small letter do, so folding
    // that bit in any byte would match the 0xE4 row.
    const std::vector<Case> cases = {
        {".SUBJECT", true},  {".subject", true}, {".Subject", true},   {"ICON\xC4", true}, {"icon\xC4", true},
        {"icon\xE4", false}, {".SUBJEC", false}, {".SUBJECTS", false}, {"", false},        {"SUBJECT", false},
    };
    for (const Case& c : cases) EXPECT_EQ(nuko::eaNameListed(c.name), c.listed) << c.name;
}

TEST_F(EaNames, NothingIsListedWhileTheListIsEmpty) {
    EXPECT_FALSE(nuko::eaNameListed("A"));
    EXPECT_FALSE(nuko::eaNameListed(""));
}

}  // namespace
