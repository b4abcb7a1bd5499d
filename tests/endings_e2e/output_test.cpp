// Standard output that cannot be written. A reader that goes away (`nuko ... | head -3`) stops
// the run as SIGTERM does: every thread finishes the file in hand, none is left half-done under
// a temporary name, and the process then ends by SIGPIPE, as a pipeline expects. Any other
// failed write (a full disk) does not stop the deletions; it is said once on standard error at
// the end, and the status is 1.
#include "endings_e2e/spawned.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using endings_e2e::Spawned;
using support::TempDir;

constexpr int kDirs = 30;
constexpr int kFilesPerDir = 60;
constexpr std::size_t kFileSize = 30000;

// Long names, so that the output passes what the pipe and the output buffer hold long before
// the run ends.
const std::string kStem = "-a-name-long-enough-that-the-output-fills-the-pipe-while-the-files-are-deleted";
std::string fileName(int f) { return "f" + std::to_string(f) + kStem + ".dat"; }
std::string nameOf(int d, int f) { return "d" + std::to_string(d) + "/" + fileName(f); }
std::string contentOf(int d, int f) { return std::string(kFileSize, char('a' + (d * kFilesPerDir + f) % 26)); }

void makeTree(const TempDir& drive) {
    for (int d = 0; d < kDirs; ++d)
        for (int f = 0; f < kFilesPerDir; ++f) support::writeFile(drive / nameOf(d, f), contentOf(d, f));
}

// Every entry left is a file of the tree under its own name, untouched; the number of them.
int untouchedFilesLeft(const TempDir& drive) {
    int left = 0;
    for (int d = 0; d < kDirs; ++d) {
        const std::string dir = drive / ("d" + std::to_string(d));
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            bool known = false;
            for (int f = 0; f < kFilesPerDir && !known; ++f) {
                if (fileName(f) != name) continue;
                known = true;
                EXPECT_EQ(support::readFile(entry.path().string()), contentOf(d, f)) << "changed and kept: " << name;
            }
            EXPECT_TRUE(known) << "left under another name: " << entry.path();
            left += known ? 1 : 0;
        }
    }
    return left;
}

const std::vector<std::string> kRenameMove = {"C:\\*.dat", "/S", "/N", "/O+"};

TEST(OutputReaderGone, EveryThreadFinishesItsFileAndTheProcessEndsBySigpipe) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TempDir drive;
        makeTree(drive);
        Spawned nuko(drive.path(), kRenameMove, {{"NUKO_THREADS", "8"}});
        std::string line;
        for (int i = 0; i < 3; ++i) {
            if (!nuko.readLine(line)) {
                const int early = nuko.wait();
                FAIL() << "no output: status " << early << " " << nuko.out() << nuko.err();
            }
        }
        nuko.closeOutput();
        const int status = nuko.wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status) << ": " << nuko.err();
        EXPECT_EQ(WTERMSIG(status), SIGPIPE);
        EXPECT_EQ(nuko.err(), "");
        const int left = untouchedFilesLeft(drive);
        EXPECT_GT(left, 0) << "the run went on to the end";
        EXPECT_LT(left, kDirs * kFilesPerDir - 2);
    }
}

// A parent that ignores SIGPIPE wants the failure said, as for any other failed write; the run
// stops all the same, since nobody reads what it says.
TEST(OutputReaderGone, WithSigpipeIgnoredItIsSaidAndTheStatusIsOne) {
    TempDir drive;
    makeTree(drive);
    Spawned nuko(drive.path(), kRenameMove, {{"NUKO_THREADS", "8"}}, true);
    std::string line;
    ASSERT_TRUE(nuko.readLine(line)) << nuko.err();
    nuko.closeOutput();
    const int status = nuko.wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(nuko.err(), "nuko: write error: Broken pipe\n");
    EXPECT_GT(untouchedFilesLeft(drive), 0);
}

// /dev/full fails every write with ENOSPC: everything selected is deleted all the same, on one
// thread and on eight, and the failure is said once.
TEST(OutputFails, AFullDiskIsSaidOnceAtTheEndAndTheWorkIsDone) {
    for (const char* threads : {"1", "8"}) {
        SCOPED_TRACE(threads);
        TempDir drive;
        makeTree(drive);
        support::writeFile(drive / "c2.txt", "c2");
        support::RunOptions options;
        options.env = {{"NUKO_THREADS", threads}};
        const std::string command = std::string("exec '") + support::kNuko + "' c2.txt 'C:\\*.dat' /S /N > /dev/full";
        const support::RunResult result = support::runOnDrive("/bin/sh", drive, {"-c", command}, "", options);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "nuko: write error: No space left on device\n");
        EXPECT_FALSE(support::exists(drive / "c2.txt"));
        for (int d = 0; d < kDirs; ++d) EXPECT_TRUE(std::filesystem::is_empty(drive / ("d" + std::to_string(d)))) << d;
    }
}

// The help, the version and a refusal are output too.
TEST(OutputFails, TheHelpAndARefusalToo) {
    TempDir drive;
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    for (const Case& c : {Case{{"--help"}, 1}, Case{{"--version"}, 1}, Case{{"a.txt", "/bogus"}, 2}}) {
        std::string command = std::string("exec '") + support::kNuko + "'";
        for (const std::string& arg : c.args) command += " '" + arg + "'";
        const support::RunResult result = support::runOnDrive("/bin/sh", drive, {"-c", command + " > /dev/full"});
        EXPECT_EQ(result.status, c.status) << command;
        EXPECT_EQ(result.err, "nuko: write error: No space left on device\n") << command;
    }
}

}  // namespace
