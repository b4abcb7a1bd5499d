// Signals during a run. SIGTERM on a terminal ends the run as without one: every thread
// finishes the file in hand, the terminal is given back, the status is 1. A handled signal at a
// question answers nothing. And no process that merely opens the run's files for writing, or
// lists its descriptors, can end it: the lease of the share-mode probe breaks with SIGIO, which
// must not kill.
#include "endings_e2e/spawned.h"
#include "support/harness.h"
#include "support/terminal_mode.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using endings_e2e::Spawned;
using support::crlf;
using support::Pty;
using support::TempDir;

support::RunOptions onDrive(const TempDir& drive, const char* threads = "8") {
    support::RunOptions options;
    options.cwd = drive.path();
    options.env = {{"OS2_DRIVES", "C=" + drive.path()}, {"NUKO_THREADS", threads}};
    return options;
}

bool terminalAsFresh(const Pty& pty) {
    termios after{};
    return ::tcgetattr(pty.masterFd(), &after) == 0 && support::sameMode(after, support::freshTerminalMode());
}

// Every file left bears its own name and holds what it held: none half-done under a
// temporary name.
void expectOnlyUntouchedFiles(const TempDir& drive, const std::string& content, std::size_t& left) {
    left = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(drive.path())) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.starts_with("f") && name.ends_with(".dat")) << "left under another name: " << entry.path();
        EXPECT_EQ(support::readFile(entry.path().string()), content) << entry.path();
        ++left;
    }
}

constexpr int kDirs = 20;
constexpr int kFilesPerDir = 50;

void makeTree(const TempDir& drive, const std::string& content) {
    for (int d = 0; d < kDirs; ++d)
        for (int f = 0; f < kFilesPerDir; ++f)
            support::writeFile(drive / ("d" + std::to_string(d) + "/f" + std::to_string(f) + ".dat"), content);
}

TEST(TerminationOnATerminal, EveryThreadFinishesItsFileAndTheRunEndsAsAborted) {
    const std::string content(30000, 'x');
    TempDir drive;
    makeTree(drive, content);
    Pty pty(support::kNuko, {"*.dat", "/S", "/N", "/O+"}, onDrive(drive));
    ASSERT_TRUE(pty.waitFor(".dat\r\n", 30000)) << pty.output();
    ASSERT_EQ(::kill(pty.pid(), SIGTERM), 0);
    EXPECT_EQ(pty.wait(60000), 1) << pty.output().substr(pty.output().size() -
                                                         std::min<std::size_t>(500, pty.output().size()));
    EXPECT_EQ(pty.endingSignal(), 0);
    EXPECT_TRUE(terminalAsFresh(pty));
    std::size_t left = 0;
    expectOnlyUntouchedFiles(drive, content, left);
    EXPECT_GT(left, 0u) << "the run went on to the end";
    EXPECT_NE(pty.output().find(" files and 0 directories deleted\r\n"), std::string::npos);
    EXPECT_EQ(pty.output().find("ERROR"), std::string::npos) << pty.output();
}

// A second signal ends the run at once, the terminal given back all the same.
TEST(TerminationOnATerminal, ASecondSignalEndsTheRunAtOnce) {
    TempDir drive;
    support::writeFile(drive / "a.tmp", "a");
    Pty pty(support::kNuko, {"a.tmp"}, onDrive(drive));
    ASSERT_TRUE(pty.waitFor("Start deletion ([Y]es [N]o) -> ")) << pty.output();
    // The first signal alone would end the wait as the end of input does; both are sent while
    // the process is stopped, so that they come one after the other (SIGHUP first, the lower).
    ::kill(pty.pid(), SIGSTOP);
    ::kill(pty.pid(), SIGHUP);
    ::kill(pty.pid(), SIGTERM);
    ::kill(pty.pid(), SIGCONT);
    EXPECT_EQ(pty.wait(), -1);
    EXPECT_EQ(pty.endingSignal(), SIGTERM);
    EXPECT_TRUE(terminalAsFresh(pty));
    EXPECT_TRUE(support::exists(drive / "a.tmp"));
}

// SIGCONT (what fg sends after Ctrl+Z) and SIGWINCH (a resized window) at the start question
// and at a per-file question: the question waits on, and the key typed afterwards answers it.
TEST(HandledSignalsAtAQuestion, AnswerNothing) {
    TempDir drive;
    support::writeFile(drive / "a.tmp", "a");
    support::writeFile(drive / "b.tmp", "b");
    Pty pty(support::kNuko, {"*.tmp", "/P"}, onDrive(drive, "1"));
    const std::string start = "\n  Deleting files\n    *.tmp\n  Start deletion ([Y]es [N]o) -> ";
    const std::string fileA = "Delete file a.tmp ([Y]es [N]o A[l]l [A]bort) -> ";
    const std::string fileB = "Delete file b.tmp ([Y]es [N]o A[l]l [A]bort) -> ";
    std::string expected;
    for (const auto& [question, key] : {std::pair{start, "y\n\n"}, {fileA, "n\n"}, {fileB, "y\nb.tmp\n"}}) {
        expected += question;
        ASSERT_TRUE(pty.waitFor(crlf(expected))) << pty.output();
        for (int sig : {SIGCONT, SIGWINCH, SIGCONT, SIGWINCH}) {
            ASSERT_EQ(::kill(pty.pid(), sig), 0);
            ::usleep(20000);
        }
        EXPECT_FALSE(pty.waitFor(crlf(expected) + "\r", 300)) << "the question went on: " << pty.output();
        EXPECT_EQ(pty.output(), crlf(expected));
        pty.send(std::string(1, key[0]));
        expected += key;
    }
    expected += "1 files and 0 directories deleted\n";
    EXPECT_EQ(pty.wait(), 0);
    EXPECT_EQ(pty.output(), crlf(expected));
    EXPECT_TRUE(support::exists(drive / "a.tmp"));
    EXPECT_FALSE(support::exists(drive / "b.tmp"));
    EXPECT_TRUE(terminalAsFresh(pty));
}

// ---------------------------------------------------------------------------------------------
// Processes that open the files or look at the run
// ---------------------------------------------------------------------------------------------

constexpr int kFiles = 300;

std::vector<std::string> makeFiles(const TempDir& drive) {
    std::vector<std::string> paths;
    for (int f = 0; f < kFiles; ++f) {
        paths.push_back(drive / ("w/f" + std::to_string(f) + ".txt"));
        support::writeFile(paths.back(), "a needle in the hay");
    }
    return paths;
}

// Opens the files for writing, one after the other, again and again, as an editor or a logger
// of the tree's owner would; each open breaks a lease the run holds on the file.
void openForWriting(const std::vector<std::string>& paths, const std::atomic<bool>& stop) {
    while (!stop) {
        for (const std::string& path : paths) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        }
    }
}

// Lists /proc/PID/fd and reads every link, as lsof and monitoring agents do: each look keeps
// the file of that descriptor alive for a moment.
void listDescriptors(int pid, const std::atomic<bool>& stop) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    while (!stop) {
        DIR* listing = ::opendir(dir.c_str());
        if (listing == nullptr) continue;
        while (const dirent* entry = ::readdir(listing)) {
            char target[4096];
            [[maybe_unused]] const ssize_t length =
                ::readlink((dir + "/" + entry->d_name).c_str(), target, sizeof target);
        }
        ::closedir(listing);
    }
}

struct Looker {
    const char* what;
    bool opensFiles;  // else lists the descriptors
};

TEST(OtherProcesses, NeitherAWriterNorALookerEndsARun) {
    const std::vector<std::vector<std::string>> kModes = {
        {"C:\\w\\*", "/N", "/A:needle"}, {"C:\\w\\*", "/N", "/O"},  {"C:\\w\\*", "/N", "/O+"},
        {"C:\\w\\*", "/N", "/0"},        {"C:\\w\\*", "/N", "/EA"},
    };
    constexpr int kRuns = 6;
    for (const Looker& looker : {Looker{"writer", true}, Looker{"lister of /proc/PID/fd", false}}) {
        for (const std::vector<std::string>& args : kModes) {
            for (const char* threads : {"1", "8"}) {
                SCOPED_TRACE(std::string(looker.what) + " " + args.back() + " on " + threads + " threads");
                for (int run = 0; run < kRuns; ++run) {
                    TempDir drive;
                    const std::vector<std::string> paths = makeFiles(drive);
                    Spawned nuko(drive.path(), args, {{"NUKO_THREADS", threads}});
                    const int pid = nuko.pid();
                    std::atomic<bool> stop = false;
                    std::thread other([&] {
                        if (looker.opensFiles) {
                            openForWriting(paths, stop);
                        } else {
                            listDescriptors(pid, stop);
                        }
                    });
                    const int status = nuko.wait();
                    stop = true;
                    other.join();
                    ASSERT_TRUE(WIFEXITED(status)) << "ended by " << strsignal(WTERMSIG(status)) << " in run " << run;
                    // A file that a writer holds open at its turn is in use: said, and kept.
                    EXPECT_LE(WEXITSTATUS(status), 1) << nuko.err();
                    EXPECT_EQ(nuko.err(), "");
                }
            }
        }
    }
}

// The same on a terminal: the run ends by itself, and the terminal is as it was.
TEST(OtherProcesses, AWriterLeavesTheTerminalAsItWas) {
    for (int run = 0; run < 4; ++run) {
        TempDir drive;
        const std::vector<std::string> paths = makeFiles(drive);
        std::atomic<bool> stop = false;
        std::thread writer([&] { openForWriting(paths, stop); });
        Pty pty(support::kNuko, {"C:\\w\\*", "/N", "/0"}, onDrive(drive));
        const int status = pty.wait(60000);
        stop = true;
        writer.join();
        EXPECT_EQ(pty.endingSignal(), 0) << strsignal(pty.endingSignal());
        EXPECT_GE(status, 0);
        EXPECT_TRUE(terminalAsFresh(pty));
    }
}

}  // namespace
