// Ages in /T: against files written a known time before the run: the point counts back from
// the moment the run started, and every condition must hold.
#include "files.h"

#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr long kHour = 3600, kDay = 24 * kHour;

struct Aged {
    const char* name;
    long age;  // seconds before the test starts the run
};

// An hour or more from every point the cases ask about, so that the run's own moment of
// start cannot tip a file across one.
const Aged kFiles[] = {
    {"hour.log", kHour},      {"day-and-a-half.log", 36 * kHour}, {"week.log", 6 * kDay + 22 * kHour},
    {"month.log", 31 * kDay}, {"year.log", 400 * kDay},
};

struct AgeCase {
    std::vector<std::string> options;
    std::vector<std::string> deleted;
};

const AgeCase kCases[] = {
    {{"/T:LT-30D"}, {"month.log", "year.log"}},
    {{"/T:-30d"}, {"month.log", "year.log"}},
    {{"/T:GE-12H"}, {"hour.log"}},
    {{"/T:ge-2h"}, {"hour.log"}},
    {{"/T:GT-1W"}, {"hour.log", "day-and-a-half.log", "week.log"}},
    {{"/T:LT-1W", "/T:GE-52W"}, {"month.log"}},
    {{"/T:LE-1D", "/T:GT-7D"}, {"day-and-a-half.log", "week.log"}},
    {{"/T:LT-0H"}, {"hour.log", "day-and-a-half.log", "week.log", "month.log", "year.log"}},
    {{"/T:GE-0D"}, {}},
    // An age and a date together.
    {{"/T:LT-30D", "/T:GE1980"}, {"month.log", "year.log"}},
};

TEST(Ages, FilesOlderOrYoungerThanACountBackFromTheStart) {
    for (const AgeCase& c : kCases) {
        std::string trace;
        for (const std::string& option : c.options) trace += " " + option;
        SCOPED_TRACE(trace);
        support::TempDir drive;
        std::vector<std::string> args;
        const std::time_t now = std::time(nullptr);
        for (const Aged& file : kFiles) {
            const std::string path = drive / file.name;
            support::writeFile(path, "x");
            const timespec times[2] = {{now - file.age, 0}, {now - file.age, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            args.push_back(file.name);
        }
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("/N");

        const support::RunResult result = support::runOnDrive(support::kNuko, drive, args, "", selecte2e::localTime());

        EXPECT_EQ(result.out, selecte2e::deletedOutput(c.deleted));
        for (const Aged& file : kFiles) {
            const bool deleted = std::find(c.deleted.begin(), c.deleted.end(), file.name) != c.deleted.end();
            EXPECT_EQ(support::exists(drive / file.name), !deleted) << file.name;
        }
    }
}

// A count back past 1980 is the year's message, and nothing is done.
TEST(Ages, APointBefore1980IsOutOfTheYearRange) {
    support::TempDir drive;
    support::writeFile(drive / "a.log", "x");
    for (const char* option : {"/T:LT-20000W", "/T:-99999999999999D"}) {
        SCOPED_TRACE(option);
        const support::RunResult result = support::runOnDrive(support::kNuko, drive, {"a.log", option, "/N"});
        EXPECT_EQ(result.out, "ERROR: the specified year is out of range (must be within 1980 and 2107)\n");
        EXPECT_TRUE(support::exists(drive / "a.log"));
    }
}

}  // namespace
