// Where nobody can press a key (standard input a pipe), SIGINT, SIGTERM and SIGHUP stop a long
// overwrite as the abort key would: the block in hand is written, the file stays as the abort
// leaves it, the run ends with its summary; a second signal ends it at once.
#include <gtest/gtest.h>

#include "support/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace {

using support::TempDir;

constexpr std::size_t kBlock = 65536;
constexpr std::size_t kBlocks = 40;

// slownuko with standard input a pipe that holds `keys` and then ends, standard output a pipe,
// in the drive's root; the caller signals it, then collects it.
class Child {
public:
    Child(const TempDir& drive, const std::vector<std::string>& args, int delayMs, const std::string& keys) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        const std::string drives = "OS2_DRIVES=C=" + drive.path();
        const std::string delay = "NUKO_TEST_WRITE_DELAY_MS=" + std::to_string(delayMs);
        std::vector<std::string> argvText{SLOWNUKO_BINARY};
        argvText.insert(argvText.end(), args.begin(), args.end());
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            if (chdir(drive.path().c_str()) != 0) _exit(126);
            // SIGINT as a shell's foreground job gets it, whatever the test inherited.
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGTERM, SIG_DFL);
            ::signal(SIGHUP, SIG_DFL);
            std::vector<char*> argv;
            for (std::string& a : argvText) argv.push_back(a.data());
            argv.push_back(nullptr);
            char* envp[] = {const_cast<char*>(drives.c_str()), const_cast<char*>(delay.c_str()), nullptr};
            execve(argv[0], argv.data(), envp);
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        if (!keys.empty() && write(in[1], keys.data(), keys.size()) < 0) {}
        close(in[1]);
        out_ = out[0];
    }
    ~Child() {
        if (pid_ > 0 && status_ == kRunning) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }

    void send(int sig) const { kill(pid_, sig); }

    // Reads the output to its end and waits for the child: its whole output.
    std::string finish() {
        std::string output;
        char buffer[4096];
        for (;;) {
            pollfd fd{out_, POLLIN, 0};
            if (poll(&fd, 1, 30000) <= 0) break;
            const ssize_t n = read(out_, buffer, sizeof buffer);
            if (n <= 0) break;
            output.append(buffer, std::size_t(n));
        }
        waitpid(pid_, &status_, 0);
        return output;
    }
    int status() const { return status_; }

private:
    static constexpr int kRunning = -1;
    pid_t pid_ = -1;
    int out_ = -1;
    int status_ = kRunning;
};

// Waits until the overwrite has written its first block (the file begins with the pattern's 0).
bool overwriteUnderWay(const std::string& path) {
    for (int i = 0; i < 2000; ++i) {
        const std::string head = support::readFile(path).substr(0, 1);
        if (head == std::string(1, '\0')) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

const std::string kStart = "\n  Deleting files\n    a.tmp\n    big.tmp\n  Start deletion ([Y]es [N]o) -> y\n\n";

int abortedRunStatus(const TempDir& drive) {
    support::writeFile(drive / "p.tmp", "p");
    support::RunOptions options;
    options.input = "a";
    return support::runOnDrive(support::kNuko, drive, {"p.tmp", "/P", "/N"}, "", options).status;
}

TEST(StopSignal, FromAPipeTheBlockInHandIsFinishedAndTheRunEndsAsAborted) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        TempDir drive;
        support::writeFile(drive / "a.tmp", "small");
        support::writeFile(drive / "big.tmp", std::string(kBlocks * kBlock, 'x'));
        Child child(drive, {"a.tmp", "big.tmp", "/O:\\000"}, 50, "y");
        ASSERT_TRUE(overwriteUnderWay(drive / "big.tmp"));
        child.send(sig);
        const std::string output = child.finish();

        EXPECT_EQ(output, kStart + "a.tmp\n1 files and 0 directories deleted\n");
        ASSERT_TRUE(WIFEXITED(child.status())) << child.status();
        EXPECT_EQ(WEXITSTATUS(child.status()), abortedRunStatus(drive));
        // Whole blocks of zeros, then the data as it was: the abort came between two blocks.
        EXPECT_FALSE(support::exists(drive / "a.tmp"));
        const std::string big = support::readFile(drive / "big.tmp");
        ASSERT_EQ(big.size(), kBlocks * kBlock);
        const std::size_t zeros = big.find('x');
        ASSERT_NE(zeros, std::string::npos) << "overwritten to the end";
        EXPECT_EQ(zeros % kBlock, 0u);
        EXPECT_GT(zeros, 0u);
        EXPECT_EQ(big.find_first_not_of('\0'), zeros);
        EXPECT_EQ(big.find_first_not_of('x', zeros), std::string::npos);
    }
}

TEST(StopSignal, ASecondSignalEndsTheRunAtOnce) {
    TempDir drive;
    support::writeFile(drive / "big.tmp", std::string(8 * kBlock, 'x'));
    // Each block takes long enough for both signals to arrive while it is written.
    Child child(drive, {"big.tmp", "/O:\\000", "/N"}, 1000, "");
    ASSERT_TRUE(overwriteUnderWay(drive / "big.tmp"));
    child.send(SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    child.send(SIGINT);
    EXPECT_EQ(child.finish(), "");
    ASSERT_TRUE(WIFSIGNALED(child.status())) << child.status();
    EXPECT_EQ(WTERMSIG(child.status()), SIGINT);
    EXPECT_TRUE(support::exists(drive / "big.tmp"));
}

}  // namespace
