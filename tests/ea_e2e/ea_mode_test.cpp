// NUKO in EA mode, end to end: the real program on real files with real extended attributes.
#include "support/harness.h"
#include "support/xattrs.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using support::kNuko;
using support::TempDir;

// The summary counts files, not attributes, so it stays the same however many EAs the one file
// loses. A run that strips nothing and removes no directory prints no summary.
const std::string kOneFile = "Extended attributes of 1 files deleted, 0 directories deleted\n";

using support::eaValue;
using support::setEa;
using support::userEas;

// Uses lstat, so a symbolic link would be described itself. EXPECT rather than ASSERT, because
// ASSERT needs a function that returns void; after a failure the caller gets the zeroed struct.
struct stat statOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status;
}

std::vector<std::string> entriesOf(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // The iterator's order is unspecified, so the names are sorted to compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// A file with contents and the given EAs; returns its path.
std::string fileWith(const TempDir& drive, const std::string& name, const std::vector<std::string>& eas) {
    const std::string path = drive / name;
    // The contents carry the file's name, so a check of the data also notices one file's contents
    // ending up in another.
    support::writeFile(path, "contents of " + name);
    for (const std::string& ea : eas) setEa(path, ea);
    return path;
}

TEST(EaMode, AllEasOfAFileGoAndTheFileIsCountedOnce) {
    TempDir drive;
    const std::string path = fileWith(drive, "f.txt", {"one", ".SUBJECT", ".LONGNAME"});
    const auto result = support::runOnDrive(kNuko, drive, {"f.txt", "/EA", "/N"});
    EXPECT_EQ(result.out, "f.txt\n" + kOneFile);
    EXPECT_EQ(userEas(path), std::vector<std::string>{});
    EXPECT_EQ(support::readFile(path), "contents of f.txt");
    EXPECT_EQ(result.status, 0);
}

// Runs f.txt through one spelling of the option per row. A plain /EA wins over named ones in
// either order, an empty name is refused even next to /EA and leaves the EAs alone, and a name
// that matches nothing gives no output. With /L the output is empty too, yet A is gone.
TEST(EaMode, OptionForms) {
    const std::string kInvalidEmpty = "Invalid command line option: /EA:\nType NUKO for options\n";
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> present;
        std::string out;
        std::vector<std::string> remaining;
        // Last, with a default, so that only the row that takes its options from the environment
        // has to give it.
        std::string envOptions = "";
    };
    const std::vector<Case> cases = {
        {{"/EA"}, {"A", "B"}, "f.txt\n" + kOneFile, {}},
        {{"/EAX"}, {"A", "B"}, "f.txt\n" + kOneFile, {}},
        {{"/ea"}, {"A", "B"}, "f.txt\n" + kOneFile, {}},
        {{"/EA:.SUBJECT"}, {".subject", "keep"}, "f.txt\n" + kOneFile, {"keep"}},
        {{"/EA:.TYPE"}, {".subject"}, "", {".subject"}},
        {{"/EA:A", "/EA:B"}, {"A", "other"}, "f.txt\n" + kOneFile, {"other"}},
        {{"/EA:X", "/EA"}, {"X", "Y"}, "f.txt\n" + kOneFile, {}},
        {{"/EA", "/EA:X"}, {"X", "Y"}, "f.txt\n" + kOneFile, {}},
        {{"/EA:"}, {"A"}, kInvalidEmpty, {"A"}},
        {{"/EA", "/EA:"}, {"A"}, kInvalidEmpty, {"A"}},
        {{"/EA:A", "/L"}, {"A", "B"}, "", {"B"}},
        {{}, {"A", "B"}, "f.txt\n" + kOneFile, {"B"}, "/EA:a"},
    };
    for (const Case& c : cases) {
        // A new drive for each row, since the run before may have stripped the file.
        TempDir drive;
        const std::string path = fileWith(drive, "f.txt", c.present);
        std::vector<std::string> args = {"f.txt"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("/N");
        support::RunOptions options;
        // Set only for the row that needs it; there /EA:a comes from the environment alone and
        // still matches A.
        if (!c.envOptions.empty()) options.env.push_back({"NUKO-DEFAULT-OPTIONS", c.envOptions});
        const auto result = support::runOnDrive(kNuko, drive, args, "", options);
        const std::string row = testing::PrintToString(args) + " " + c.envOptions;
        EXPECT_EQ(result.out, c.out) << row;
        EXPECT_EQ(userEas(path), c.remaining) << row;
        EXPECT_EQ(support::readFile(path), "contents of f.txt") << row;
    }
}

TEST(EaMode, PromptsSpeakOfExtendedAttributes) {
    TempDir drive;
    const std::string path = fileWith(drive, "f.txt", {"A"});
    support::RunOptions options;
    // One key for the start question and one for the file. There is no newline between them, so a
    // prompt takes a single key without Enter, and the program itself echoes the y seen in the
    // output.
    options.input = "yy";
    const auto result = support::runOnDrive(kNuko, drive, {"f.txt", "/EA", "/P"}, "", options);
    EXPECT_EQ(result.out,
              "\n  Deleting extended attributes of files\n    f.txt\n"
              "  Start deletion ([Y]es [N]o) -> y\n\n"
              "Delete extended attribute(s) of file f.txt ([Y]es [N]o A[l]l [A]bort) -> y\n"
              "f.txt\n" +
                  kOneFile);
    EXPECT_EQ(userEas(path), std::vector<std::string>{});
}

TEST(EaMode, EmptySubdirectoriesAreRemovedAndFilesStay) {
    TempDir drive;
    support::makeDir(drive / "work/empty");
    // Has no EAs, so it is neither printed nor counted, but its presence keeps work/full from
    // being removed as empty.
    const std::string kept = fileWith(drive, "work/full/g.txt", {});
    const std::string stripped = fileWith(drive, "work/f.txt", {"A"});
    const auto result = support::runOnDrive(kNuko, drive, {"work", "/EA", "/S", "/D", "/N"});
    EXPECT_EQ(result.out,
              "Directory work\\empty removed\nwork\\f.txt\n"
              "Extended attributes of 1 files deleted, 1 directories deleted\n");
    EXPECT_FALSE(support::exists(drive / "work/empty"));
    EXPECT_EQ(support::readFile(kept), "contents of work/full/g.txt");
    EXPECT_EQ(support::readFile(stripped), "contents of work/f.txt");
    EXPECT_EQ(userEas(stripped), std::vector<std::string>{});
}

TEST(EaMode, OverwriteAndTruncationOptionsTouchNoData) {
    // Options that overwrite, rename or truncate a file before its deletion in a normal run. In EA
    // mode the file stays, so none of them may take effect.
    for (const std::string option : {"/O", "/O:XY", "/O+", "/O-", "/O-:3", "/0"}) {
        TempDir drive;
        const std::string path = fileWith(drive, "f.txt", {"A"});
        const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
        // Set after fileWith, whose write would move the stamp. Any later write to the data would
        // replace this old time with the current one and show below.
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), past, AT_SYMLINK_NOFOLLOW), 0);
        const auto result = support::runOnDrive(kNuko, drive, {"f.txt", "/EA", option, "/N"});
        EXPECT_EQ(result.out, "f.txt\n" + kOneFile) << option;
        EXPECT_EQ(support::readFile(path), "contents of f.txt") << option;
        EXPECT_EQ(statOf(path).st_mtim.tv_sec, 1000000000) << option;
        EXPECT_EQ(userEas(path), std::vector<std::string>{}) << option;
        // A leftover temporary name, or f.txt under a new name, would show here.
        EXPECT_EQ(entriesOf(drive.path()), std::vector<std::string>{"f.txt"}) << option;
    }
}

TEST(EaMode, HiddenAttributeSurvives) {
    TempDir drive;
    const std::string path = fileWith(drive, "f.txt", {"A"});
    // Length 4 stores the terminating zero along with the three characters. The comparisons below
    // therefore build their string with an explicit length, as one made from the literal alone
    // would have 3 bytes.
    ASSERT_EQ(setxattr(path.c_str(), "user.DOSATTRIB", "0x2", 4, 0), 0);
    const auto result = support::runOnDrive(kNuko, drive, {"f.txt", "/EA", "/N"});
    EXPECT_EQ(result.out, "f.txt\n" + kOneFile);
    EXPECT_EQ(userEas(path), std::vector<std::string>{"DOSATTRIB"});
    EXPECT_EQ(eaValue(path, "DOSATTRIB"), std::string("0x2", 4));

    // Only DOSATTRIB is left by now. Asking for it by name does not reach it either, so the file
    // counts as having nothing to delete and the output is empty.
    const auto named = support::runOnDrive(kNuko, drive, {"f.txt", "/EA:DOSATTRIB", "/N"});
    EXPECT_EQ(named.out, "");
    EXPECT_EQ(eaValue(path, "DOSATTRIB"), std::string("0x2", 4));
}

TEST(EaMode, ReadOnlyFileIsSkippedWithoutR) {
    TempDir drive;
    const std::string path = fileWith(drive, "f.txt", {"A"});
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const auto result = support::runOnDrive(kNuko, drive, {"f.txt", "/EA", "/N"});
    // Passed over without a word: no name, no error and no summary.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(userEas(path), std::vector<std::string>{"A"});
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(statOf(path).st_mode & 07777, 0444u);
}

// With /R a read-only file's EAs go and its read-only attribute stays. Linux lets only a user
// who may write a file change its user attributes, however it is opened: so they go for a user
// who may override permissions, and for everyone else the file is reported and left as it was.
TEST(EaMode, ReadOnlyFileWithRKeepsItsReadOnlyAttribute) {
    TempDir drive;
    const std::string path = fileWith(drive, "f.txt", {"A", "B"});
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const auto result = support::runOnDrive(kNuko, drive, {"f.txt", "/EA", "/R", "/N"});
    if (geteuid() == 0) {
        EXPECT_EQ(result.out, "f.txt\n" + kOneFile);
        EXPECT_EQ(userEas(path), std::vector<std::string>{});
    } else {
        // The error line stands alone, because no file succeeded that a summary could count.
        EXPECT_EQ(result.out, "ERROR: cannot delete extended attribute(s) of file f.txt\n");
        EXPECT_EQ(userEas(path), (std::vector<std::string>{"A", "B"}));
    }
    EXPECT_EQ(statOf(path).st_mode & 07777, 0444u);
}

TEST(EaMode, ReadOnlyFileOfAnOrdinaryUserIsReportedAndLeftAlone) {
    // Only root can hand the files to another user and then start the program as that user.
    if (geteuid() != 0) GTEST_SKIP() << "covered by ReadOnlyFileWithRKeepsItsReadOnlyAttribute";
    const std::string setpriv = "/usr/bin/setpriv";
    if (access(setpriv.c_str(), X_OK) != 0) GTEST_SKIP() << "no setpriv to run as another user";
    // The supplementary groups have to go too, or the child would keep root's and any access they
    // give.
    const std::vector<std::string> asNobody = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    TempDir drive;
    // The other user must be able to work in the directory, so that the mode of f.txt is what
    // stops the run.
    ASSERT_EQ(chown(drive.path().c_str(), 65534, 65534), 0);
    const std::string path = fileWith(drive, "f.txt", {"A"});
    const std::string writable = fileWith(drive, "g.txt", {"A"});
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(writable.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    std::vector<std::string> probe = asNobody;
    // With sh -c the first argument after the command text becomes $0, so the shell, already
    // running as user 65534, tests whether that user can execute the program.
    probe.insert(probe.end(), {"/bin/sh", "-c", "test -x \"$0\"", kNuko});
    if (support::run(setpriv, probe).status != 0) GTEST_SKIP() << "the program under test cannot be run as user 65534";

    std::vector<std::string> args = asNobody;
    // setpriv takes its own options first and then the command to start. No shell is involved, so
    // *.txt reaches the program unexpanded.
    args.insert(args.end(), {kNuko, "*.txt", "/EA", "/R", "/N"});
    const auto result = support::runOnDrive(setpriv, drive, args);
    // The search order is the file system's, so the two lines are compared as a set.
    const std::string failed = "ERROR: cannot delete extended attribute(s) of file f.txt\n";
    // The summary comes last in both orders and counts 1, since the failed file is not included.
    EXPECT_TRUE(result.out == failed + "g.txt\n" + kOneFile || result.out == "g.txt\n" + failed + kOneFile)
        << result.out << result.err;
    EXPECT_EQ(userEas(path), std::vector<std::string>{"A"});
    EXPECT_EQ(statOf(path).st_mode & 07777, 0444u);
    EXPECT_EQ(userEas(writable), std::vector<std::string>{});
}

// A file system without user attributes (ramfs), mounted in a mount namespace of this test's
// own, so nobody else sees it; unmounted before the directory goes.
class WithoutUserEas : public testing::Test {
protected:
    void SetUp() override {
        if (unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no private mount namespace";
        // Mounts under a shared root would spread back to the namespace this one was copied from,
        // so propagation is turned off before anything is mounted.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "mounts cannot be made private";
        support::makeDir(drive_ / "plain");
        if (mount("none", (drive_ / "plain").c_str(), "ramfs", 0, nullptr) != 0) GTEST_SKIP() << "no ramfs to mount";
        mounted_ = true;
    }
    // Also runs after a skip in SetUp, hence the flag. The unmount is lazy, so it works even if
    // something still uses the mount, and it comes before drive_ is destroyed and its directory
    // deleted.
    void TearDown() override {
        if (mounted_) umount2((drive_ / "plain").c_str(), MNT_DETACH);
    }
    TempDir drive_;
    bool mounted_ = false;
};

TEST_F(WithoutUserEas, FileIsSkippedSilently) {
    support::writeFile(drive_ / "plain/f.txt", "data");
    // Proves the premise: if this file system accepted user attributes, the empty output below
    // would say nothing about one that lacks them.
    ASSERT_NE(setxattr((drive_ / "plain/f.txt").c_str(), "user.A", "v", 1, 0), 0);
    // The program is started from this process and inherits its mount namespace, so it sees the
    // ramfs under plain.
    const auto result = support::runOnDrive(kNuko, drive_, {"plain", "/EA", "/N"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(support::readFile(drive_ / "plain/f.txt"), "data");
}

}  // namespace
