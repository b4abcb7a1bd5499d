// The harness itself: what every other test relies on when it runs a program.
#include "support/harness.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

using support::RunOptions;
using support::RunResult;

TEST(Run, CapturesOutputErrorAndStatusSeparately) {
    RunResult r = support::run("/bin/sh", {"-c", "printf 'a\\nb'; printf err >&2; exit 3"});
    EXPECT_EQ(r.out, "a\nb");
    EXPECT_EQ(r.err, "err");
    EXPECT_EQ(r.status, 3);
}

// Each stream carries 1,000,000 bytes, far more than a pipe holds by default, and the error stream
// is filled first. A runner that read one stream to its end before touching the other would leave
// the child blocked in a write, and neither side would go on.
TEST(Run, BigOutputsOnBothStreamsDoNotStall) {
    RunResult r = support::run("/bin/sh", {"-c", "head -c 1000000 /dev/zero >&2; head -c 1000000 /dev/zero"});
    EXPECT_EQ(r.out.size(), 1000000u);
    EXPECT_EQ(r.err.size(), 1000000u);
    EXPECT_EQ(r.status, 0);
}

TEST(Run, InputBytesReachTheChildWhole) {
    std::string input(300000, 'x');
    // The length of 8 is given because the text has a NUL as its third byte; without it the string
    // would stop after "\n\r".
    input += std::string("\n\r\0\x1b end", 8);
    RunOptions options;
    options.input = input;
    RunResult r = support::run("/bin/cat", {}, options);
    EXPECT_EQ(r.out, input);
}

TEST(Run, NoInputIsEndOfFile) {
    RunResult r = support::run("/bin/cat", {});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
}

// The child exits without reading, and 1 MiB is more than a pipe holds by default. A write to a
// pipe nobody reads raises SIGPIPE, which by default would end the whole test program.
TEST(Run, ChildThatIgnoresItsInputDoesNotHurtTheTest) {
    RunOptions options;
    options.input = std::string(1 << 20, 'y');
    RunResult r = support::run("/bin/true", {}, options);
    EXPECT_EQ(r.status, 0);
}

TEST(Run, EnvironmentHoldsOnlyWhatTheRuleAllows) {
    ::setenv("NUKO-DEFAULT-OPTIONS", "/S", 1);
    ::setenv("OS2_DRIVES", "C=/", 1);
    ::setenv("TMP", "/tmp", 1);
    ::setenv("HARNESS_STRAY", "1", 1);
    ::setenv("LANG", "C", 1);
    RunOptions options;
    // The last of two entries with one name wins, so EXTRA arrives as 2, and LANG with its empty
    // value does not arrive at all.
    options.env = {{"NUKO-DEFAULT-OPTIONS", "/N /Q"}, {"EXTRA", "1"}, {"EXTRA", "2"}, {"LANG", ""}};
    RunResult r = support::run("/usr/bin/env", {}, options);
    ::unsetenv("NUKO-DEFAULT-OPTIONS");
    ::unsetenv("OS2_DRIVES");
    ::unsetenv("TMP");
    ::unsetenv("HARNESS_STRAY");

    // The comparison is exact, so order counts too: the inherited names first, then the status
    // line setting, then the entries of options.env as given.
    std::string expected;
    if (const char* path = std::getenv("PATH")) expected += std::string("PATH=") + path + "\n";
    if (const char* home = std::getenv("HOME")) expected += std::string("HOME=") + home + "\n";
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) expected += std::string(name) + "=" + value + "\n";
    }
    // No status line: only its own tests take that away (an empty value).
    expected += "LX_TEST_NO_STATUS_LINE=1\n";
    expected += "NUKO-DEFAULT-OPTIONS=/N /Q\nEXTRA=2\n";
    EXPECT_EQ(r.out, expected);
}

TEST(Run, TimeoutKillsTheChildAndItsChildren) {
    RunOptions options;
    options.timeoutMs = 300;
    // The background sleep inherits the shell's output. If the shell alone were killed, sleep
    // would hold that output open for 30 seconds; what was printed before the timeout is still
    // returned.
    RunResult r = support::run("/bin/sh", {"-c", "echo started; sleep 30 & wait"}, options);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.out, "started\n");
}

TEST(Run, DeathBySignalIsStatusMinusOne) {
    // The same -1 stands for a timeout, so the status alone does not tell the two apart.
    RunResult r = support::run("/bin/sh", {"-c", "kill -9 $$"});
    EXPECT_EQ(r.status, -1);
}

TEST(Run, OnDriveMapsCAndStartsInTheGivenDirectory) {
    support::TempDir drive;
    support::makeDir(drive / "sub");
    RunResult r = support::runOnDrive("/bin/sh", drive, {"-c", "echo \"$OS2_DRIVES\"; pwd"}, "sub");
    EXPECT_EQ(r.out, "C=" + drive.path() + "\n" + drive.path() + "/sub\n");
}

TEST(Run, ReadOnlyMountRefusesWritesOnlyInTheChild) {
    std::string why;
    if (!support::readOnlyMountsWork(&why)) GTEST_SKIP() << "read-only mounts unavailable: " << why;
    support::TempDir dir;
    support::writeFile(dir / "f", "old");
    RunOptions options;
    options.readOnlyMounts = {dir.path()};
    // The shell itself opens the file, so the refusal shows as its status for a failed
    // redirection, 2 in dash.
    RunResult r = support::run("/bin/sh", {"-c", "echo new 2>/dev/null >" + dir.path() + "/f; echo $?"}, options);
    EXPECT_EQ(r.out, "2\n");
    EXPECT_EQ(support::readFile(dir / "f"), "old");
    support::writeFile(dir / "f", "mine");
    EXPECT_EQ(support::readFile(dir / "f"), "mine");
}

TEST(TempDir, RemovesLockedContentButNothingBehindALink) {
    support::TempDir outside;
    support::writeFile(outside / "keep/precious", "x");
    std::string path;
    {
        support::TempDir dir;
        path = dir.path();
        EXPECT_EQ(path.rfind("/tmp/", 0), 0u);
        support::writeFile(dir / "ro/deep/file", "1");
        // The modes below are taken away from the inside out: once "ro" has mode 0, an ordinary
        // user can no longer reach "ro/deep".
        support::writeFile(dir / "nomode", "2");
        ::chmod((dir / "nomode").c_str(), 0);
        ::chmod((dir / "ro/deep").c_str(), 0500);
        ::chmod((dir / "ro").c_str(), 0);
        // The link leads to a directory, so a removal that followed it would delete "precious"
        // outside.
        ASSERT_EQ(::symlink((outside / "keep").c_str(), (dir / "link").c_str()), 0);
        support::writeFile(dir / "locked", "3");
        int fd = ::open((dir / "locked").c_str(), O_RDONLY);
        int flags = FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);  // where permitted
        ::close(fd);
    }
    EXPECT_FALSE(support::exists(path));
    EXPECT_EQ(support::readFile(outside / "keep/precious"), "x");
}

TEST(Files, WriteMakesParentsAndExistsSeesDanglingLinks) {
    support::TempDir dir;
    support::writeFile(dir / "a/b/c.txt", std::string("x\0y", 3));
    EXPECT_EQ(support::readFile(dir / "a/b/c.txt"), std::string("x\0y", 3));
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    // The link's target is missing, so a check that followed links would say false here.
    EXPECT_TRUE(support::exists(dir / "dangling"));
    EXPECT_FALSE(support::exists(dir / "absent"));
}

TEST(Pty, ChildHasAControllingTerminalThatEchoes) {
    support::Pty pty("/bin/sh", {"-c", ": </dev/tty && test -t 0 && test -t 1 && echo tty; cat"});
    ASSERT_TRUE(pty.waitFor("tty\r\n"));
    pty.send("hello\n");
    // The first "hello" is the terminal's echo of the input, the second is what cat writes; the
    // terminal turns each "\n" into "\r\n".
    EXPECT_TRUE(pty.waitFor("hello\r\nhello\r\n"));
    // Byte 4 is the terminal's end-of-file character: at the start of a line it gives cat an empty
    // read, and cat ends.
    pty.send("\x04");
    EXPECT_EQ(pty.wait(), 0);
    EXPECT_EQ(pty.output(), "tty\r\nhello\r\nhello\r\n");
}

TEST(Pty, WaitForGivesUpAtTimeoutAndAtEndOfOutput) {
    {
        support::Pty pty("/bin/sleep", {"30"});
        EXPECT_FALSE(pty.waitFor("never", 200));
    }
    support::Pty pty("/bin/echo", {"done"});
    // Here the output ends before the text is found, whereas above the child stays silent until
    // 200 ms have passed.
    EXPECT_FALSE(pty.waitFor("never"));
    EXPECT_EQ(pty.wait(), 0);
    EXPECT_EQ(pty.output(), "done\r\n");
}

TEST(Pty, WaitTimesOutOnAChildThatNeverEnds) {
    support::Pty pty("/bin/sleep", {"30"});
    EXPECT_EQ(pty.wait(200), -1);
}

}  // namespace
