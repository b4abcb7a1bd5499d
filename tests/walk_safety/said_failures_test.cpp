// A step after the listing that fails is said, in one ERROR: line naming the file, and the run
// goes on as the failure asks: a file that could not be cut, renamed or given its old stamps
// is deleted all the same, as after a failed overwrite; one that could not go into a trash its
// file system has stays where it is; a call interrupted by a signal is made again. The
// layer's test hooks make each step fail, in this process.
#include "nuko/run/run.h"
#include "platform/testhooks.h"
#include "support/harness.h"
#include "support/mapped_drive.h"
#include "walk_safety.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

using walk_safety::namesIn;
using walk_safety::runNuko;

struct Row {
    const char* what;
    std::vector<std::string> options;
    std::function<void()> arm;
    std::string out;      // a regular expression for all the run prints
    const char* left;     // what is left in d/ ("" nothing; a regular expression for the one name)
    const char* trashed;  // the size of the file in the trash, "" none
};

const char kDeleted[] = R"(C:\\d\\a\.txt\n1 files and 0 directories deleted\n)";

TEST(SaidFailures, AFailedStepIsSaidAndTheRunGoesOn) {
    const Row rows[] = {
        {"/0: the cut fails",
         {"/0"},
         [] { LxTestFailStep(LX_FAULT_TRUNCATE, EIO); },
         R"(ERROR: cannot truncate C:\\d\\a\.txt\n)" + std::string(kDeleted),
         "",
         ""},
        {"/O+: the rename fails",
         {"/O+"},
         [] { LxTestForceMoveResult(ERROR_GEN_FAILURE, 1); },
         R"(ERROR: cannot rename C:\\d\\a\.txt\n)" + std::string(kDeleted),
         "",
         ""},
        {"/O-: the stamp reset fails",
         {"/O-"},
         [] { LxTestFailStep(LX_FAULT_STAMPS, EIO); },
         R"(ERROR: cannot reset the time stamps of C:\\d\\a\.txt\n)" + std::string(kDeleted),
         "",
         ""},
        {"/O-: the unlink after the rename fails",
         {"/O-"},
         [] { LxTestFailStep(LX_FAULT_UNLINK, EIO); },
         R"(ERROR: cannot delete C:\\d\\a\.txt \(now C:\\d\\\d{8}\.tmp\)\n)",
         R"(\d{8}\.tmp)",
         ""},
        {"/O-: the unlink after the rename meets a write-protected medium",
         {"/O-"},
         [] { LxTestFailStep(LX_FAULT_UNLINK, EROFS); },
         R"(ERROR: cannot delete C:\\d\\a\.txt \(now C:\\d\\\d{8}\.tmp\)\n)"
         R"(ERROR: the media in drive C: seems to be write protected\n)",
         R"(\d{8}\.tmp)",
         ""},
        {"DELDIR: the trash cannot be opened",
         {},
         [] { LxTestFailStep(LX_FAULT_TRASH, EIO); },
         R"(ERROR: cannot move C:\\d\\a\.txt to the trash\n)",
         "a.txt",
         ""},
        {"DELDIR: its files cannot be opened",
         {},
         [] { LxTestFailStep(LX_FAULT_TRASH, ENOSPC, 2); },
         R"(ERROR: cannot move C:\\d\\a\.txt to the trash\n)",
         "a.txt",
         ""},
        {"DELDIR /0: an interrupted cut is made again",
         {"/0"},
         [] { LxTestFailStep(LX_FAULT_TRUNCATE, EINTR); },
         kDeleted,
         "",
         "0"},
        {"DELDIR /0: the cut fails",
         {"/0"},
         [] { LxTestFailStep(LX_FAULT_TRUNCATE, EIO); },
         R"(ERROR: cannot truncate C:\\d\\a\.txt\n)" + std::string(kDeleted),
         "",
         "8"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        support::TempDir drive;
        const support::MappedDrives onDrive("C=" + drive.path(), drive.path());
        support::writeFile(drive / "d/a.txt", "contents");
        const bool keep = std::string(row.what).starts_with("DELDIR");
        if (keep) {
            ::setenv("DELDIR", "1", 1);
            ::setenv("XDG_DATA_HOME", (drive / "data").c_str(), 1);
        }
        std::vector<std::string> args = {"C:\\d\\a.txt"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        row.arm();
        const std::string out = runNuko(args);
        LxTestFailStep(LX_FAULT_TRUNCATE, 0, 0);
        LxTestForceMoveResult(0, 0);
        ::unsetenv("DELDIR");
        ::unsetenv("XDG_DATA_HOME");

        EXPECT_TRUE(std::regex_match(out, std::regex(row.out))) << out;
        const std::vector<std::string> left = namesIn(drive / "d");
        if (*row.left == '\0') {
            EXPECT_TRUE(left.empty());
        } else {
            ASSERT_EQ(left.size(), 1u);
            EXPECT_TRUE(std::regex_match(left[0], std::regex(row.left))) << left[0];
        }
        const std::vector<std::string> trashed = namesIn(drive / "data/Trash/files");
        if (*row.trashed == '\0') {
            EXPECT_TRUE(trashed.empty());
        } else {
            ASSERT_EQ(trashed, std::vector<std::string>{"a.txt"});
            EXPECT_EQ(std::to_string(support::readFile(drive / "data/Trash/files/a.txt").size()), row.trashed);
        }
    }
}

}  // namespace
