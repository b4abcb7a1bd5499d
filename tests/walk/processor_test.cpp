// The directory processor in this process, where the layer's hooks can take its memory away,
// and dirIsEmpty on real directories.
#include <gtest/gtest.h>

#include "platform/testhooks.h"
#include "support/harness.h"
#include "support/mapped_drive.h"

#include "nuko/walk/steps.h"
#include "nuko/walk/walk.h"

#include <sys/xattr.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace nuko;

// Drive C: on a fresh directory, its root current, a target with the mask "*".
class OnDrive : public ::testing::Test {
protected:
    support::TempDir root;
    // Must stay declared after root: members are built in order of declaration, and this one needs
    // the finished path.
    support::MappedDrives mapping{"C=" + root.path()};

    // Settings, target and counters outlive a single test in this process, so the start values are
    // set first and this test's own values on top.
    void SetUp() override {
        setStartValues(1);
        std::strcpy(target.drive, "C:");
        std::strcpy(target.cwdPath, "C:\\");
        std::strcpy(target.mask, "*");
        target.displayOffset = 3;
        settings.quiet = 1;
    }
    // Withdraws a failure that was requested but not met, so it cannot hit an allocation of the
    // next test.
    void TearDown() override { LxTestFailAllocation(0); }
    bool exists(const std::string& relative) const { return support::exists(root / relative); }
};

// The request picks its allocation by size, here the first work block, that of t itself. The file
// must survive and nothing be counted.
TEST_F(OnDrive, NoMemoryForTheWorkBlockSkipsTheDirectory) {
    support::writeFile(root / "t/a.txt", "x");
    LxTestFailAllocation(sizeof(walk::DirWorkArea));
    EXPECT_EQ(processDirectory("C:\\t\\"), WalkResult::Skipped);
    EXPECT_TRUE(exists("t/a.txt"));
    EXPECT_EQ(counters.filesDeleted, 0);
}

// The first work block, for t, succeeds and the second fails. The walk still reports Ok and
// deletes y.txt, but t is not empty while s remains, so no directory is removed.
TEST_F(OnDrive, NoMemoryForASubdirectoryCostsOnlyThatSubdirectory) {
    support::writeFile(root / "t/s/x.txt", "x");
    support::writeFile(root / "t/y.txt", "y");
    settings.recurse = 1;
    settings.removeEmptyDirs = 1;
    LxTestFailAllocation(sizeof(walk::DirWorkArea), 2);  // the work block of t\s
    EXPECT_EQ(processDirectory("C:\\t\\"), WalkResult::Ok);
    EXPECT_TRUE(exists("t/s/x.txt"));
    EXPECT_FALSE(exists("t/y.txt"));
    EXPECT_TRUE(exists("t"));
    EXPECT_EQ(counters.filesDeleted, 1);
    EXPECT_EQ(counters.dirsRemoved, 0);
}

TEST_F(OnDrive, DirIsEmptyCountsEverythingButTheDots) {
    struct Row {
        const char* what;
        std::function<void(const std::string&)> make;
        bool empty;
    };
    const Row rows[] = {
        {"nothing in it", [](const std::string& d) { support::makeDir(d); }, true},
        {"a hidden system file",
         [](const std::string& d) {
             support::writeFile(d + "/h.sys", "");
             // Four bytes: the text and its NUL. The result is not checked, as the file makes the
             // directory non-empty with or without the attribute.
             setxattr((d + "/h.sys").c_str(), "user.DOSATTRIB", "0x6", 4, 0);
         },
         false},
        {"a subdirectory", [](const std::string& d) { support::makeDir(d + "/sub"); }, false},
        {"a dangling link",
         [](const std::string& d) {
             support::makeDir(d);
             // The link's target does not exist, so an entry that was followed would look absent.
             // A failing ASSERT leaves only this lambda, not the test.
             ASSERT_EQ(symlink("/nonexistent", (d + "/link").c_str()), 0);
         },
         false},
        {"a directory that is not there", [](const std::string&) {}, true},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new name for each row, d0, d1 and so on, keeps the rows from seeing each other's
        // entries.
        const std::string name = "d" + std::to_string(n++);
        row.make(root / name);
        EmptinessArea area{};
        EXPECT_EQ(dirIsEmpty(("C:\\" + name + "\\").c_str(), area), row.empty);
    }
}

}  // namespace
