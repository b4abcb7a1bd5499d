// NUKO's overwrite and rename-move, end to end on real trees: the whole output, what the other
// names of a file keep, the moves the kernel saw, and the abort key in the middle of a pass.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

using support::kNuko;
using support::runOnDrive;
using support::TempDir;

constexpr long long kOld = 978307200;  // 2001-01-01 UTC

// Sets access and write time alike, on a link itself rather than its target. A failed ASSERT here
// leaves only this helper; the calling test runs on, already marked as failed.
void setOldMtime(const std::string& path) {
    const timespec times[2] = {{kOld, 0}, {kOld, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Whole seconds only. A missing file gives -1, which can never equal kOld, so a comparison with
// kOld fails instead of passing by accident.
long long mtimeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

// The byte as 0 to 255, or -1 when the file cannot be opened or is empty, so a zero byte is not
// mistaken for a failed read.
int firstByte(const std::string& path) {
    unsigned char byte = 0;
    const int fd = ::open(path.c_str(), O_RDONLY);
    const bool read = fd >= 0 && ::pread(fd, &byte, 1, 0) == 1;
    if (fd >= 0) ::close(fd);
    return read ? byte : -1;
}

// The renames the kernel reports in one directory, as "from NAME" and "to NAME" in order. The
// temporary names are never shown by NUKO, so this is where they are seen.
class MoveWatch {
public:
    // The kernel queues only what happens after the watch is added, so the directory must exist by
    // now and the watch must be made before the run. Subdirectories are not covered. IN_NONBLOCK
    // lets moves() stop at an empty queue instead of waiting for more.
    explicit MoveWatch(const std::string& directory) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        ::inotify_add_watch(fd_, directory.c_str(), IN_MOVED_FROM | IN_MOVED_TO);
    }
    ~MoveWatch() { ::close(fd_); }
    MoveWatch(const MoveWatch&) = delete;
    MoveWatch& operator=(const MoveWatch&) = delete;

    // Reading takes the events off the queue: a second call returns only later moves, so a test
    // that needs the list more than once keeps the result.
    std::vector<std::string> moves() {
        std::vector<std::string> seen;
        alignas(inotify_event) char buffer[8192];
        for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                seen.push_back(std::string(event->mask & IN_MOVED_FROM ? "from " : "to ") + event->name);
                // Records vary in length: len counts the name with its padding zeros. "REPORT.DOC"
                // and its end fill 16 bytes, so the next record starts 32 bytes on.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return seen;
    }

private:
    int fd_;
};

// The whole text must match: with "001", "to 12345001.tmp" passes, while a "from " entry or a name
// with a digit more or less does not. The first five digits depend on the run and are left open.
bool isTimeName(const std::string& move, const char* lastDigits) {
    return std::regex_match(move, std::regex(std::string(R"(to \d{5})") + lastDigits + R"(\.tmp)"));
}

TEST(RenameMoveRun, FilesTakeTheRunsFirstTimeNamesInTheirOwnDirectoryAndShowTheirOwn) {
    TempDir drive;
    support::writeFile(drive / "A/B/REPORT.DOC", "report");
    support::writeFile(drive / "A/B/SECOND.DOC", "second");
    MoveWatch watch(drive / "A/B");

    const auto result = runOnDrive(kNuko, drive, {"C:\\A\\B\\REPORT.DOC", "C:\\A\\B\\SECOND.DOC", "/O+", "/N"});

    EXPECT_EQ(result.out, "C:\\A\\B\\REPORT.DOC\nC:\\A\\B\\SECOND.DOC\n2 files and 0 directories deleted\n");
    const std::vector<std::string> moves = watch.moves();
    // Each rename gives two events, so two files give four. This must be an ASSERT, since the
    // lines below index the list.
    ASSERT_EQ(moves.size(), 4u);
    EXPECT_EQ(moves[0], "from REPORT.DOC");
    EXPECT_TRUE(isTimeName(moves[1], "001")) << moves[1];
    EXPECT_EQ(moves[2], "from SECOND.DOC");
    EXPECT_TRUE(isTimeName(moves[3], "002")) << moves[3];
    // substr(3) drops "to " and leaves the bare temporary name. The file must be gone under that
    // name too, not merely renamed.
    EXPECT_FALSE(support::exists(drive / ("A/B/" + moves[1].substr(3))));
    EXPECT_FALSE(support::exists(drive / ("A/B/" + moves[3].substr(3))));
}

TEST(RenameMoveRun, LowerCaseDriveLetterStillMoves) {
    TempDir drive;
    support::writeFile(drive / "A/REPORT.DOC", "report");
    MoveWatch watch(drive / "A");

    const auto result = runOnDrive(kNuko, drive, {"c:\\A\\REPORT.DOC", "/O+", "/N"});

    EXPECT_EQ(result.out, "c:\\A\\REPORT.DOC\n1 files and 0 directories deleted\n");
    const std::vector<std::string> moves = watch.moves();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0], "from REPORT.DOC");
    EXPECT_TRUE(isTimeName(moves[1], "001")) << moves[1];
}

// One file per directory, so the walk's order is fixed: subdirectories first, then each
// directory's own file.
TEST(OverwriteRun, HardLinkAndFifoInATreeAreDeletedUnwritten) {
    TempDir drive;
    support::writeFile(drive / "tree/sub/deep/a.txt", "plain");
    support::writeFile(drive / "keep/other.txt", "shared contents");
    ASSERT_EQ(::link((drive / "keep/other.txt").c_str(), (drive / "tree/linked.txt").c_str()), 0);
    // Both names share one inode and so one write time: a write through tree/linked.txt would show
    // here. The stamp is set last, after the file's contents are written.
    setOldMtime(drive / "keep/other.txt");
    // Opening a FIFO for plain writing blocks until a reader comes, and there is none here, so a
    // run that tried it would hang.
    ASSERT_EQ(::mkfifo((drive / "tree/sub/pipe").c_str(), 0600), 0);

    const auto result = runOnDrive(kNuko, drive, {"tree", "/O", "/S", "/N"});

    EXPECT_EQ(result.status, 1) << "two files could not be overwritten";
    EXPECT_EQ(result.out,
              "tree\\sub\\deep\\a.txt\n"
              "ERROR: failed to overwrite tree\\sub\\pipe\n"
              "tree\\sub\\pipe\n"
              "ERROR: failed to overwrite tree\\linked.txt\n"
              "tree\\linked.txt\n"
              "3 files and 0 directories deleted\n");
    EXPECT_FALSE(support::exists(drive / "tree/sub/pipe"));
    EXPECT_FALSE(support::exists(drive / "tree/linked.txt"));
    EXPECT_EQ(support::readFile(drive / "keep/other.txt"), "shared contents");
    EXPECT_EQ(mtimeOf(drive / "keep/other.txt"), kOld);
}

TEST(RenameMoveRun, MoveOnlyLeavesAnotherNamesStamps) {
    TempDir drive;
    support::writeFile(drive / "keep/other.txt", "shared contents");
    support::makeDir(drive / "A");
    ASSERT_EQ(::link((drive / "keep/other.txt").c_str(), (drive / "A/linked.txt").c_str()), 0);
    setOldMtime(drive / "keep/other.txt");
    MoveWatch watch(drive / "A");

    const auto result = runOnDrive(kNuko, drive, {"C:\\A\\linked.txt", "/O-", "/N"});

    EXPECT_EQ(result.out, "C:\\A\\linked.txt\n1 files and 0 directories deleted\n");
    // One "from" and one "to": the file was renamed exactly once.
    EXPECT_EQ(watch.moves().size(), 2u);
    EXPECT_EQ(support::readFile(drive / "keep/other.txt"), "shared contents");
    EXPECT_EQ(mtimeOf(drive / "keep/other.txt"), kOld);
}

// The pattern has 254 passes over a 64 MiB file, so the key always lands inside the work.
TEST(OverwriteRun, AbortKeyDuringAPassKeepsThePartlyWrittenFile) {
    TempDir drive;
    const std::string big = drive / "big.bin";
    // 64 << 20 is 67108864 bytes. ftruncate extends the new file with zeros, so its first byte is
    // 0 until the first pass writes 'Z', which is what the wait below looks for.
    const off_t size = 64 << 20;
    {
        const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    }
    support::RunOptions options;
    options.cwd = drive.path();
    options.env = {{"OS2_DRIVES", "C=" + drive.path()}};
    support::Pty pty(kNuko, {"C:\\big.bin", "/O:" + std::string(254, 'Z'), "/N"}, options);

    // Wait until the first pass has begun.
    bool started = false;
    // At most 3000 waits of 10 ms, about 30 seconds, before the test gives up.
    for (int tries = 0; tries < 3000 && !started; ++tries) {
        started = firstByte(big) == 'Z';
        if (!started) ::usleep(10000);
    }
    ASSERT_TRUE(started);
    pty.send("x");
    ASSERT_TRUE(pty.waitFor("Abort NUKO ([Y]es [N]o) -> "));
    pty.send("y");
    EXPECT_EQ(pty.wait(), 1) << "an aborted run";

    // The whole output: neither the file's name nor a summary follows the answer, and the key that
    // raised the question is not echoed.
    EXPECT_EQ(pty.output(), "\rAbort NUKO ([Y]es [N]o) -> y\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(big.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, size);
    // Every pass writes 'Z', so this holds whichever pass the abort fell in.
    EXPECT_EQ(firstByte(big), 'Z');
}

}  // namespace
