// Each failure that used to be lost in silence, caused by the fault that shows it: for real where
// a test can (a directory or file an ordinary user may not read), else by the test build's
// system-call faults (LX_TEST_FAIL_CALL).
#include "support/harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <map>
#include <optional>

namespace {

class Said : public ::testing::Test {
protected:
    void SetUp() override { support::makeDir(drive / "WORK"); }

    support::RunResult nuko(const std::vector<std::string>& args, const std::string& fault = "",
                            support::RunOptions options = {}) const {
        options.env.push_back({"LX_TEST_FAIL_CALL", fault});
        return support::runOnDrive(support::kNuko, drive, args, "WORK", options);
    }

    // How often each call was made by a run without a fault.
    std::map<std::string, unsigned long> callsOf(const std::string& program, const std::vector<std::string>& args,
                                                 const std::string& cwd = "WORK") const {
        support::TempDir counts;
        support::RunOptions options;
        options.env = {{"LX_TEST_CALL_COUNTS", counts / "calls"}};
        support::runOnDrive(program, drive, args, cwd, options);
        return support::readCallCounts(counts / "calls");
    }

    support::TempDir drive;
};

TEST_F(Said, ADirectoryThatCannotBeReadIsNotItsEnd) {
    support::writeFile(drive / "WORK/tree/a.txt", "a");
    support::writeFile(drive / "WORK/tree/sub/b.txt", "b");
    const support::RunResult result = nuko({"tree\\*.txt", "/S", "/D", "/N"}, "getdents64:1:EIO");
    EXPECT_EQ(result.out, "ERROR: cannot search directory tree\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(support::exists(drive / "WORK/tree/a.txt"));
    EXPECT_TRUE(support::exists(drive / "WORK/tree/sub/b.txt"));
}

TEST_F(Said, ASubdirectoryAnOrdinaryUserMayNotReadIsSaidAndTheWalkGoesOn) {
    std::string why;
    const std::optional<unsigned> user = support::ordinaryUser(&why);
    if (!user) GTEST_SKIP() << why;
    support::writeFile(drive / "WORK/tree/a.txt", "a");
    support::writeFile(drive / "WORK/tree/locked/b.txt", "b");
    support::writeFile(drive / "WORK/tree/open/c.txt", "c");
    for (const char* dir : {"", "/WORK", "/WORK/tree", "/WORK/tree/locked", "/WORK/tree/open"})
        ASSERT_EQ(::chown((drive.path() + dir).c_str(), *user, *user), 0);
    for (const char* file : {"/WORK/tree/a.txt", "/WORK/tree/locked/b.txt", "/WORK/tree/open/c.txt"})
        ASSERT_EQ(::chown((drive.path() + file).c_str(), *user, *user), 0);
    ASSERT_EQ(::chmod((drive / "WORK/tree/locked").c_str(), 0), 0);
    support::RunOptions options;
    options.asUser = user;
    const support::RunResult result = nuko({"tree\\*.txt", "/S", "/N"}, "", options);
    ::chmod((drive / "WORK/tree/locked").c_str(), 0755);
    // The order of the two subdirectories is the file system's.
    const std::string locked = "ERROR: cannot search directory tree\\locked\n";
    const std::string open = "tree\\open\\c.txt\n";
    EXPECT_TRUE(result.out == locked + open + "tree\\a.txt\n2 files and 0 directories deleted\n" ||
                result.out == open + locked + "tree\\a.txt\n2 files and 0 directories deleted\n")
        << result.out;
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(support::exists(drive / "WORK/tree/locked/b.txt"));
}

TEST_F(Said, ContentThatCannotBeReadIsSaid) {
    support::writeFile(drive / "WORK/a.txt", "the password");
    const std::vector<std::string> args = {"a.txt", "/A:password", "/N"};
    // The content search reads the file last of all.
    const unsigned long reads = callsOf(support::kNuko, args)["read"];
    ASSERT_GT(reads, 0u);
    support::writeFile(drive / "WORK/a.txt", "the password");
    const support::RunResult result = nuko(args, "read:" + std::to_string(reads) + ":EIO");
    EXPECT_EQ(result.out, "ERROR: cannot search file a.txt\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(support::exists(drive / "WORK/a.txt"));
}

TEST_F(Said, ContentAnOrdinaryUserMayNotReadIsSaid) {
    std::string why;
    const std::optional<unsigned> user = support::ordinaryUser(&why);
    if (!user) GTEST_SKIP() << why;
    support::writeFile(drive / "WORK/secret.txt", "the password");
    support::writeFile(drive / "WORK/plain.txt", "the password");
    for (const char* entry : {"", "/WORK", "/WORK/secret.txt", "/WORK/plain.txt"})
        ASSERT_EQ(::chown((drive.path() + entry).c_str(), *user, *user), 0);
    ASSERT_EQ(::chmod((drive / "WORK/secret.txt").c_str(), 0200), 0);
    support::RunOptions options;
    options.asUser = user;
    const support::RunResult result = nuko({"secret.txt", "plain.txt", "/A:password", "/N"}, "", options);
    EXPECT_EQ(result.out, "ERROR: cannot search file secret.txt\nplain.txt\n1 files and 0 directories deleted\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(support::exists(drive / "WORK/secret.txt"));
}

// The emptiness of a directory that cannot be read is not known: the dry run says so and keeps
// it, as the real run does, with the same lines and status.
TEST_F(Said, ADryRunSaysTheDirectoryWhoseEmptinessCannotBeRead) {
    for (const bool dry : {false, true}) {
        support::writeFile(drive / "WORK/tree/a.txt", "a");
        std::vector<std::string> args = {"tree\\*.txt", "/D", "/N"};
        if (dry) args.insert(args.begin(), "--dry-run");
        // The emptiness is read last of all.
        const unsigned long reads = callsOf(support::kNuko, args)["getdents64"];
        ASSERT_GT(reads, 0u);
        support::writeFile(drive / "WORK/tree/a.txt", "a");
        const support::RunResult result = nuko(args, "getdents64:" + std::to_string(reads) + ":EIO");
        const std::string deleted =
            dry ? "1 files and 0 directories would be deleted\n" : "1 files and 0 directories deleted\n";
        EXPECT_EQ(result.out, "tree\\a.txt\nERROR: cannot search directory tree\n" + deleted) << dry;
        EXPECT_EQ(result.status, 1) << dry;
        EXPECT_TRUE(support::exists(drive / "WORK/tree")) << dry;
    }
}

// A name whose status cannot be read is no name that is missing: said, and the file kept; a
// status read that a signal interrupts is made again. Listed (--files0-from) and typed alike.
TEST_F(Said, ANameWhoseStatusCannotBeReadIsSaid) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::optional<std::string> input;
    } cases[] = {
        {"listed", {"--files0-from=-", "/N"}, std::string("a.txt\0", 6)},
        {"typed", {"a.txt", "/N"}, std::nullopt},
    };
    for (const auto& c : cases) {
        support::writeFile(drive / "WORK/a.txt", "a");
        support::RunOptions counting;
        counting.input = c.input;
        support::TempDir counts;
        counting.env = {{"LX_TEST_CALL_COUNTS", counts / "calls"}};
        support::runOnDrive(support::kNuko, drive, c.args, "WORK", counting);
        const unsigned long reads = support::readCallCounts(counts / "calls")["fstatat"];
        ASSERT_GT(reads, 0u) << c.what;
        for (unsigned long nth = 1; nth <= reads; ++nth) {
            for (const char* error : {"EIO", "EINTR"}) {
                support::writeFile(drive / "WORK/a.txt", "a");
                support::RunOptions options;
                options.input = c.input;
                const std::string fault = "fstatat:" + std::to_string(nth) + ":" + error;
                const support::RunResult result = nuko(c.args, fault, options);
                if (std::string(error) == "EINTR") {
                    EXPECT_EQ(result.out, "a.txt\n1 files and 0 directories deleted\n") << c.what << " " << fault;
                    EXPECT_EQ(result.status, 0) << c.what << " " << fault;
                    EXPECT_FALSE(support::exists(drive / "WORK/a.txt")) << c.what << " " << fault;
                } else {
                    EXPECT_EQ(result.out.rfind("ERROR: ", 0), 0u) << c.what << " " << fault << ": " << result.out;
                    EXPECT_EQ(result.status, 1) << c.what << " " << fault;
                    EXPECT_TRUE(support::exists(drive / "WORK/a.txt")) << c.what << " " << fault;
                }
            }
        }
    }
}

// What holds no content as a file does (a link, a FIFO, a socket, a device) cannot hold the
// strings: no match, said by nothing, on one thread and with the content searched ahead.
TEST_F(Said, ContentOfWhatIsNoRegularFileIsNoMatchInSilence) {
    support::writeFile(drive / "WORK/needle.txt", "a needle");
    support::writeFile(drive / "WORK/hay.txt", "hay");
    ASSERT_EQ(::symlink("needle.txt", (drive / "WORK/L.TXT").c_str()), 0);
    ASSERT_EQ(::mkfifo((drive / "WORK/fifo.txt").c_str(), 0644), 0);
    ASSERT_EQ(::mknod((drive / "WORK/sock.txt").c_str(), S_IFSOCK | 0644, 0), 0);
    const bool device = ::mknod((drive / "WORK/null.txt").c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
    for (const char* threads : {"1", "4"}) {
        support::RunOptions options;
        options.env = {{"NUKO_THREADS", threads}};
        const support::RunResult result = nuko({"*.txt", "/A:needle", "/N"}, "", options);
        EXPECT_EQ(result.out, "needle.txt\n1 files and 0 directories deleted\n") << threads;
        EXPECT_EQ(result.status, 0) << threads;
        support::writeFile(drive / "WORK/needle.txt", "a needle");
        for (const char* kept : {"WORK/L.TXT", "WORK/fifo.txt", "WORK/sock.txt", "WORK/hay.txt"})
            EXPECT_TRUE(support::exists(drive / kept)) << kept;
        if (device) {
            EXPECT_TRUE(support::exists(drive / "WORK/null.txt"));
        }
    }
}

// Under /0 the file is cut before its name goes; a file that refuses the cut still goes, with
// its data, so that is said. A link or a FIFO has nothing to cut, which is no failure.
TEST_F(Said, ACutTheFileRefusesIsSaid) {
    const std::string cannot = "ERROR: cannot truncate a.txt\n";
    support::writeFile(drive / "WORK/a.txt", "the data");
    // The cut opens the file and looks at what it opened last of all.
    std::map<std::string, unsigned long> calls = callsOf(support::kNuko, {"a.txt", "/0", "/N"});
    const std::string lastOpen = "openat:" + std::to_string(calls["openat"]) + ":EACCES";
    const std::string lastStatus = "fstat:" + std::to_string(calls["fstat"]) + ":EACCES";
    for (const std::string& fault : {lastOpen, lastStatus, std::string("ftruncate:1:EPERM")}) {
        SCOPED_TRACE(fault);
        support::writeFile(drive / "WORK/a.txt", "the data");
        const support::RunResult result = nuko({"a.txt", "/0", "/N"}, fault);
        EXPECT_EQ(result.out, cannot + "a.txt\n1 files and 0 directories deleted\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_FALSE(support::exists(drive / "WORK/a.txt"));
    }
}

// A user who may delete another user's file in a directory of their own may not write to it:
// the file goes with its data in it, and the run says so.
TEST_F(Said, ACutAnOrdinaryUserMayNotMakeIsSaid) {
    if (::geteuid() != 0) GTEST_SKIP() << "a file of another user needs root to make";
    std::string why;
    const std::optional<unsigned> user = support::ordinaryUser(&why);
    if (!user) GTEST_SKIP() << why;
    support::writeFile(drive / "WORK/theirs.txt", "their data");
    support::writeFile(drive / "WORK/mine.txt", "my data");
    ASSERT_EQ(::symlink("mine.txt", (drive / "WORK/link.lnk").c_str()), 0);
    ASSERT_EQ(::mkfifo((drive / "WORK/pipe.fifo").c_str(), 0644), 0);
    for (const char* entry : {"", "/WORK", "/WORK/mine.txt", "/WORK/pipe.fifo"})
        ASSERT_EQ(::chown((drive.path() + entry).c_str(), *user, *user), 0);
    ASSERT_EQ(::lchown((drive / "WORK/link.lnk").c_str(), *user, *user), 0);
    ASSERT_EQ(::chmod((drive / "WORK/theirs.txt").c_str(), 0644), 0);
    const int held = ::open((drive / "WORK/theirs.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    support::RunOptions options;
    options.asUser = user;
    const support::RunResult result =
        nuko({"theirs.txt", "link.lnk", "pipe.fifo", "mine.txt", "/0", "/N"}, "", options);
    struct stat status {};
    ASSERT_EQ(::fstat(held, &status), 0);
    ::close(held);
    EXPECT_EQ(result.out,
              "ERROR: cannot truncate theirs.txt\ntheirs.txt\nlink.lnk\npipe.fifo\nmine.txt\n"
              "4 files and 0 directories deleted\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(status.st_size, 10) << "deleted as the user asked, with the data it refused to lose";
    EXPECT_FALSE(support::exists(drive / "WORK/theirs.txt"));
}

// A name spelled otherwise than on disk is looked for by reading its directory; a read that
// fails is not "no such name", after which the name would stand for no file at all.
TEST_F(Said, ANameWhoseDirectoryCannotBeReadIsNotTakenForMissing) {
    support::writeFile(drive / "WORK/treedir/a.txt", "a");
    const support::RunResult result = nuko({"TREEDIR\\*.txt", "/N"}, "readdir:1:EIO");
    EXPECT_EQ(result.out, "ERROR: cannot search directory TREEDIR\\*.txt\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(support::exists(drive / "WORK/treedir/a.txt"));
}

TEST_F(Said, AnInterruptedCallIsMadeAgain) {
    for (const char* fault : {"getdents64:1:EINTR", "getdents64:3:EINTR", "statx:2:EINTR", "openat:1:EINTR",
                              "unlinkat:1:EINTR", "read:1:EINTR"}) {
        SCOPED_TRACE(fault);
        support::writeFile(drive / "WORK/tree/a.txt", "a");
        support::writeFile(drive / "WORK/tree/sub/b.txt", "b");
        const support::RunResult result = nuko({"tree\\*.txt", "/S", "/D", "/N"}, fault);
        EXPECT_EQ(result.out,
                  "tree\\sub\\b.txt\nDirectory tree\\sub removed\ntree\\a.txt\nDirectory tree removed\n"
                  "2 files and 2 directories deleted\n");
        EXPECT_EQ(result.status, 0);
    }
}

std::string sambaRecord() {
    const unsigned char bytes[] = {0, 0, 4, 0, 4, 0, 0, 0, 0x51, 0,    0,    0,    0x20, 0,    0,    0,
                                   1, 2, 3, 4, 5, 6, 7, 8, 0x80, 0x3e, 0xd5, 0xde, 0xb1, 0x9d, 0xd9, 0x01};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::string recordOf(const std::string& path) {
    char value[256];
    const ssize_t size = ::lgetxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
    return size < 0 ? "<none>" : std::string(value, std::size_t(size));
}

bool setRecord(const std::string& path) {
    const std::string record = sambaRecord();
    return ::lsetxattr(path.c_str(), "user.DOSATTRIB", record.data(), record.size(), 0) == 0;
}

// The record is read through the checked entry just before it is written: a read that fails
// is not "no record", which would put a text in place of Samba's creation time.
TEST_F(Said, VeldrixNeverWritesOverARecordItCannotRead) {
    support::makeDir(drive / "D");
    if (!setRecord(drive / "D")) GTEST_SKIP() << "no user extended attributes here";
    support::RunOptions options;
    options.env = {{"LX_TEST_FAIL_CALL", "getxattr:1:EIO"}};
    const support::RunResult result = support::runOnDrive(support::kVeldrix, drive, {"+H", "C:\\D"}, "", options);
    EXPECT_EQ(result.out, "Error: Cannot change attributes of directory C:\\D\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(recordOf(drive / "D"), sambaRecord());
}

// Nor is a record its query could not read taken for none: the change it asks for would drop
// the archive bit that Samba's record holds.
TEST_F(Said, VeldrixNeverChangesWhatItCouldNotQuery) {
    support::makeDir(drive / "D");
    if (!setRecord(drive / "D")) GTEST_SKIP() << "no user extended attributes here";
    const std::vector<std::string> args = {"+H", "C:\\D"};
    const std::map<std::string, unsigned long> calls = callsOf(support::kVeldrix, args, "");
    setRecord(drive / "D");
    // The query reads the record first: by getxattrat where the kernel has it, else lgetxattr.
    const std::string fault =
        calls.count("getxattrat") != 0 && calls.at("getxattrat") > 0 ? "getxattrat:1:EIO" : "lgetxattr:1:EIO";
    support::RunOptions options;
    options.env = {{"LX_TEST_FAIL_CALL", fault}};
    const support::RunResult result = support::runOnDrive(support::kVeldrix, drive, args, "", options);
    EXPECT_EQ(result.out, "Error: Cannot change attributes of directory C:\\D\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(recordOf(drive / "D"), sambaRecord());
}

TEST_F(Said, ClearingReadOnlyNeverWritesOverARecordItCannotRead) {
    support::writeFile(drive / "WORK/a.txt", "a");
    if (!setRecord(drive / "WORK/a.txt")) GTEST_SKIP() << "no user extended attributes here";
    ASSERT_EQ(::chmod((drive / "WORK/a.txt").c_str(), 0444), 0);
    const support::RunResult result = nuko({"a.txt", "/R", "/N"}, "getxattr:1:EIO");
    EXPECT_EQ(result.out, "ERROR: cannot remove READ ONLY attribute of file a.txt\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(recordOf(drive / "WORK/a.txt"), sambaRecord());
    struct stat status {};
    ASSERT_EQ(::stat((drive / "WORK/a.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0444u);
}

// /R makes the file writable to write its record; when the record cannot be written, the file
// is read-only again, as it was.
TEST_F(Said, ReadOnlyIsPutBackWhenTheRecordCannotBeWritten) {
    support::writeFile(drive / "WORK/a.txt", "a");
    if (!setRecord(drive / "WORK/a.txt")) GTEST_SKIP() << "no user extended attributes here";
    ASSERT_EQ(::chmod((drive / "WORK/a.txt").c_str(), 0444), 0);
    const support::RunResult result = nuko({"a.txt", "/R", "/N"}, "setxattr:1:EIO");
    EXPECT_EQ(result.out, "ERROR: cannot remove READ ONLY attribute of file a.txt\n");
    EXPECT_EQ(result.status, 1);
    struct stat status {};
    ASSERT_EQ(::stat((drive / "WORK/a.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0444u);
    EXPECT_EQ(recordOf(drive / "WORK/a.txt"), sambaRecord());
}

// The owner of a read-only directory is lent write permission to change its record; putting
// the mode back is tried again when it fails.
TEST_F(Said, LentWritePermissionIsPutBackWithARetry) {
    std::string why;
    const std::optional<unsigned> user = support::ordinaryUser(&why);
    if (!user) GTEST_SKIP() << why;
    support::makeDir(drive / "D");
    if (!setRecord(drive / "D")) GTEST_SKIP() << "no user extended attributes here";
    ASSERT_EQ(::chown(drive.path().c_str(), *user, *user), 0);
    ASSERT_EQ(::chown((drive / "D").c_str(), *user, *user), 0);
    ASSERT_EQ(::chmod((drive / "D").c_str(), 0555), 0);
    support::RunOptions options;
    options.asUser = user;
    options.env = {{"LX_TEST_FAIL_CALL", "fchmodat2:2:EIO"}};
    const support::RunResult result = support::runOnDrive(support::kVeldrix, drive, {"+H", "C:\\D"}, "", options);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
    struct stat status {};
    ASSERT_EQ(::stat((drive / "D").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0555u);
    EXPECT_NE(recordOf(drive / "D"), sambaRecord());
}

// The terminal is given back even when the restore is interrupted, and a restore that fails is
// said on standard error (on the terminal here, which is both).
TEST_F(Said, TheTerminalIsRestoredOrTheFailureSaid) {
    const std::string notRestored =
        "ERROR: cannot give the terminal back its settings; \"stty sane\" restores them\r\n";
    for (const auto& [fault, said] : {std::pair{"tcsetattr:2:EINTR", false}, {"tcsetattr:2:EIO", true}}) {
        SCOPED_TRACE(fault);
        support::RunOptions options;
        options.cwd = drive / "WORK";
        options.env = {{"OS2_DRIVES", "C=" + drive.path()}, {"LX_TEST_FAIL_CALL", fault}};
        support::Pty pty(support::kNuko, {"*.none"}, options);
        ASSERT_TRUE(pty.waitFor("-> "));
        pty.send("n");
        EXPECT_EQ(pty.wait(), 0);
        termios mode{};
        ASSERT_EQ(::tcgetattr(pty.masterFd(), &mode), 0);
        EXPECT_EQ((mode.c_lflag & ICANON) == 0, said) << "raw exactly when the restore failed";
        EXPECT_EQ(pty.output().find(notRestored) != std::string::npos, said) << pty.output();
    }
}

}  // namespace
