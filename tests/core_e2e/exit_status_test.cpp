// NUKO's exit status: 0 when the run did all it set out to do, 1 when it said an error during
// the work, was aborted or ran out of memory, 2 when it was refused before any work. What it
// prints stays as it was.
#include "core_e2e/core.h"

namespace {

struct StatusCase {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::optional<std::string> keys;  // piped; none: /dev/null
    int status;
};

TEST(ExitStatus, TellsDoneFailedAndRefused) {
    const std::string tooLong = "C:\\" + std::string(300, 'x');
    const StatusCase cases[] = {
        {"deleted", {"*.tmp", "/N"}, {}, {}, 0},
        {"nothing matched", {"*.none", "/N"}, {}, {}, 0},
        {"start question answered No", {"*.tmp"}, {}, "n", 0},
        {"the help", {}, {}, {}, 0},
        {"--version", {"--version"}, {}, {}, 0},
        {"an error said during the work", {"Z:*.tmp", "*.tmp", "/N"}, {}, {}, 1},
        {"aborted at a file's question", {"*.tmp", "/P", "/N"}, {}, "a", 1},
        {"no memory", {"*.tmp", "/A:x", "/N"}, {{"LX_TEST_FAIL_ALLOCATION", "1"}}, {}, 1},
        {"invalid option", {"*.tmp", "/Z"}, {}, {}, 2},
        {"invalid option in the environment", {"*.tmp", "/N"}, {{"NUKO-DEFAULT-OPTIONS", "/Z"}}, {}, 2},
        {"name too long", {tooLong, "/N"}, {}, {}, 2},
        {"network path", {"\\\\server\\share\\a.tmp", "/N"}, {}, {}, 2},
        {"drive alone is no filename", {"C:", "/N"}, {}, {}, 2},
        {"more than 16 search strings",
         {"*.tmp", "/A:1", "/A:2", "/A:3", "/A:4", "/A:5", "/A:6", "/A:7", "/A:8", "/A:9", "/A:10", "/A:11", "/A:12",
          "/A:13", "/A:14", "/A:15", "/A:16", "/A:17"},
         {},
         {},
         2},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.what);
        core::Drive drive;
        drive.file("WORK/a.tmp", "a");
        support::makeDir(drive.at("WORK"));
        support::RunOptions options;
        options.env = c.env;
        options.input = c.keys;
        const support::RunResult result = support::runOnDrive(support::kNuko, drive.root, c.args, "WORK", options);
        EXPECT_EQ(result.status, c.status) << result.out;
        EXPECT_EQ(result.err, "");
    }
}

}  // namespace
