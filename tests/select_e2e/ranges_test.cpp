// Date and size conditions together: every condition must hold, so two of them make a range.
#include "files.h"

#include <string>
#include <vector>

namespace {

using selecte2e::LocalStamp;

struct Sample {
    const char* name;
    LocalStamp written;
    std::size_t size;
};

const Sample kSamples[] = {
    {"old.txt", {2000, 12, 31, 23, 59, 0}, 100}, {"start.txt", {2001, 1, 1, 0, 0, 0}, 150},
    {"mid.txt", {2001, 6, 15, 12, 30, 58}, 200}, {"end.txt", {2001, 12, 31, 23, 59, 30}, 201},
    {"next.txt", {2002, 1, 1, 0, 0, 0}, 99},
};

struct RangeCase {
    std::vector<std::string> options;
    std::vector<std::string> deleted;
};

// A bare year stands for its first moment: /T:LE2001 takes start.txt but not mid.txt. Minutes are
// the finest step, so EQ2001-06-15-12-30 finds mid.txt despite its 58 seconds. With
// GT2001-12-31-23-58 end.txt passes on its date, and /B:NE201 is what spares it.
const RangeCase kCases[] = {
    {{"/T:GE2001", "/T:LT2002"}, {"start.txt", "mid.txt", "end.txt"}},
    {{"/B:GE100", "/B:LE200"}, {"old.txt", "start.txt", "mid.txt"}},
    {{"/T:ge2001", "/T:lt2002", "/B:ge100", "/B:le200"}, {"start.txt", "mid.txt"}},
    {{"/T:EQ2001-06-15-12-30"}, {"mid.txt"}},
    {{"/T:EQ2001.06.15"}, {}},
    {{"/T:GT2001-12-31-23-58", "/B:NE201"}, {"next.txt"}},
    {{"/T:LE2001", "/B:GT99"}, {"old.txt", "start.txt"}},
    {{"/T:2001", "/B:GT100"}, {}},
};

TEST(DateAndSizeRanges, OnlyFilesWithinEveryBoundAreDeleted) {
    for (const RangeCase& c : kCases) {
        std::string trace;
        for (const std::string& option : c.options) trace += " " + option;
        SCOPED_TRACE(trace);
        support::TempDir drive;
        std::vector<std::string> args;
        for (const Sample& sample : kSamples) {
            support::writeFile(drive / sample.name, std::string(sample.size, 'z'));
            selecte2e::setLastWrite(drive / sample.name, sample.written);
            args.push_back(sample.name);
        }
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("/N");

        const support::RunResult result = support::runOnDrive(support::kNuko, drive, args, "", selecte2e::localTime());

        EXPECT_EQ(result.out, selecte2e::deletedOutput(c.deleted));
        EXPECT_EQ(result.status, 0);
        // Checks the disk as well as the printed output, so a file reported but kept, or deleted
        // without a word, fails the case.
        for (const Sample& sample : kSamples) {
            const bool deleted = std::find(c.deleted.begin(), c.deleted.end(), sample.name) != c.deleted.end();
            EXPECT_EQ(support::exists(drive / sample.name), !deleted) << sample.name;
        }
    }
}

}  // namespace
