// What the walk on several threads takes, whatever the tree's shape: descriptors within the
// process's limit, so that it leaves no directory unsearched that the walk on one thread
// searches; memory within bounds for many subdirectories of one directory and for much output
// held back; and, when not every thread can be started, the walk done by those that could.
#include "parallel_e2e/same_output.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using parallel_e2e::snapshot;
using support::TempDir;

// A limit of this process, set for the programs it starts and put back when the object goes.
// As root the test itself is held to no limit of processes; a limit of descriptors it keeps
// too, with room for what it has open.
class Limit {
public:
    Limit(int resource, rlim_t value) : resource_(resource) {
        EXPECT_EQ(::getrlimit(resource_, &before_), 0);
        const struct rlimit limit { value, value };
        set_ = ::setrlimit(resource_, &limit) == 0;
        EXPECT_TRUE(set_) << "setrlimit " << resource << " " << value;
    }
    ~Limit() {
        if (set_) ::setrlimit(resource_, &before_);
    }
    Limit(const Limit&) = delete;
    Limit& operator=(const Limit&) = delete;

private:
    int resource_;
    struct rlimit before_ {};
    bool set_ = false;
};

void makeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
}

void makeDirectory(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

support::RunResult walk(const TempDir& drive, const std::vector<std::string>& args, const char* threads,
                        std::vector<std::pair<std::string, std::string>> env = {},
                        std::optional<unsigned> user = std::nullopt) {
    support::RunOptions options;
    options.env = std::move(env);
    options.env.push_back({"NUKO_THREADS", threads});
    options.asUser = user;
    options.timeoutMs = 300000;
    return support::runOnDrive(support::kNuko, drive, args, "", options);
}

// ---------------------------------------------------------------------------------------------
// Descriptors
// ---------------------------------------------------------------------------------------------

// 30 chains of 120 directories, a file at the foot of each and one at the root: every level of
// a chain handed to another thread once kept a descriptor until the chain's foot was done.
void makeChains(const TempDir& drive) {
    for (int chain = 0; chain < 30; ++chain) {
        std::string path = drive / ("c" + std::to_string(100 + chain));
        makeDirectory(path);
        for (int level = 0; level < 120; ++level) {
            path += "/a";
            makeDirectory(path);
        }
        support::writeFile(path + "/f.txt", "foot");
    }
    support::writeFile(drive / "root.txt", "root");
}

class DescriptorBudget : public ::testing::TestWithParam<rlim_t> {};

// Under the same limit of descriptors (soft and hard, as `ulimit -n` sets them) the walk on 8
// threads prints, overwrites and removes exactly what the walk on one thread does: no
// directory is left unsearched for want of a descriptor, no file fails to open.
TEST_P(DescriptorBudget, ChainsUnderALowLimitGoAsOnOneThread) {
    TempDir serialDrive;
    TempDir parallelDrive;
    makeChains(serialDrive);
    makeChains(parallelDrive);
    const std::vector<std::string> args = {"C:\\*", "/S", "/D", "/N", "/O"};
    support::RunResult serial;
    support::RunResult parallel;
    {
        const Limit limit(RLIMIT_NOFILE, GetParam());
        serial = walk(serialDrive, args, "1");
        parallel = walk(parallelDrive, args, "8");
    }
    ASSERT_EQ(serial.status, 0) << serial.out.substr(0, 2000) << serial.err;
    EXPECT_EQ(parallel.status, serial.status);
    EXPECT_EQ(parallel.err, "");
    EXPECT_EQ(parallel.out.find("ERROR"), std::string::npos) << parallel.out.substr(0, 2000);
    parallel_e2e::expectSameOutput(serial.out, parallel.out);
    EXPECT_EQ(snapshot(serialDrive), snapshot(parallelDrive));
}

// 256: no room beside the main thread's walk (the walk is then the serial one); 600: room for a
// few chains at a time.
INSTANTIATE_TEST_SUITE_P(Limits, DescriptorBudget, ::testing::Values(rlim_t(256), rlim_t(600)));

// ---------------------------------------------------------------------------------------------
// Memory
// ---------------------------------------------------------------------------------------------

struct Measured {
    support::RunResult result;
    long peakKilobytes = -1;  // the largest resident size the program reached
};

// A run of the program from a child of this test, which reports the program's peak resident
// size (its only child, so RUSAGE_CHILDREN is the program's) with the whole run. The child is
// made at once and runs the program when asked: the program starts as a copy of it, so that
// what this process holds by then (the names of a large tree it made) does not count. The
// allocator of a sanitizer build keeps freed memory aside for a while; the program's is told
// not to, so that what is measured is what it holds.
class Measurer {
public:
    Measurer(const TempDir& drive, const std::vector<std::string>& args, const char* threads) {
        int go[2];
        int report[2];
        EXPECT_EQ(::pipe(go), 0);
        EXPECT_EQ(::pipe(report), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(go[1]);
            ::close(report[0]);
            char byte = 0;
            if (::read(go[0], &byte, 1) != 1) ::_exit(1);
            const char* asan = std::getenv("ASAN_OPTIONS");
            const support::RunResult result =
                walk(drive, args, threads,
                     {{"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") +
                                           ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0"}});
            struct rusage usage {};
            ::getrusage(RUSAGE_CHILDREN, &usage);
            const std::string text = std::to_string(usage.ru_maxrss) + " " + std::to_string(result.status) + " " +
                                     std::to_string(result.err.size()) + "\n" + result.err + result.out;
            for (std::size_t at = 0; at < text.size();) {
                const ssize_t put = ::write(report[1], text.data() + at, text.size() - at);
                if (put <= 0) ::_exit(1);
                at += std::size_t(put);
            }
            ::_exit(0);
        }
        ::close(go[0]);
        ::close(report[1]);
        go_ = go[1];
        report_ = report[0];
    }
    ~Measurer() {
        if (go_ >= 0) ::close(go_);
        if (report_ >= 0) ::close(report_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    Measurer(const Measurer&) = delete;
    Measurer& operator=(const Measurer&) = delete;

    Measured run() {
        Measured run;
        EXPECT_EQ(::write(go_, "g", 1), 1);
        std::string text;
        char buffer[65536];
        for (ssize_t got; (got = ::read(report_, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(got));
        int status = 0;
        EXPECT_EQ(::waitpid(pid_, &status, 0), pid_);
        pid_ = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const std::size_t head = text.find('\n');
        if (head == std::string::npos) {
            ADD_FAILURE() << "no report from the measuring child";
            return run;
        }
        std::size_t errSize = 0;
        std::sscanf(text.c_str(), "%ld %d %zu", &run.peakKilobytes, &run.result.status, &errSize);
        run.result.err = text.substr(head + 1, errSize);
        run.result.out = text.substr(head + 1 + errSize);
        return run;
    }

private:
    int pid_ = -1;
    int go_ = -1;
    int report_ = -1;
};

// ThreadSanitizer keeps a shadow of every allocation the program has made, so its peak says
// nothing of what the program holds.
#ifdef __SANITIZE_THREAD__
constexpr bool kPeaksMeasurable = false;
#else
constexpr bool kPeaksMeasurable = true;
#endif

// What the program takes on 8 threads for a walk of one file: its threads, their stacks and
// the sanitizer's own, against which the peaks below are measured.
class Baseline {
public:
    Baseline() : measurer_(drive_, {"C:\\*", "/S", "/D", "/N"}, "8") { support::writeFile(drive_ / "one/f.txt", "x"); }
    long kilobytes() {
        const Measured run = measurer_.run();
        EXPECT_EQ(run.result.status, 0) << run.result.err;
        return run.peakKilobytes;
    }

private:
    TempDir drive_;
    Measurer measurer_;
};

// 100,000 empty subdirectories of one directory, each handed to another thread and removed
// there: the tasks that have ended are let go as the walk goes, so the run holds a few MiB
// beyond a walk of one file (it held every task until the directory's end: 45 MiB more).
TEST(TaskMemory, ManySubdirectoriesOfOneDirectoryTakeLittle) {
    if (!kPeaksMeasurable) GTEST_SKIP() << "no peak to measure under ThreadSanitizer";
    Baseline baseline;
    TempDir drive;
    Measurer measurer(drive, {"C:\\top\\*", "/S", "/D", "/N"}, "8");
    const long base = baseline.kilobytes();
    makeDirectory(drive / "top");
    constexpr int kSubdirectories = 100000;
    for (int n = 0; n < kSubdirectories; ++n) makeDirectory(drive / ("top/d" + std::to_string(n)));
    const Measured run = measurer.run();
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(std::count(run.result.out.begin(), run.result.out.end(), '\n'), kSubdirectories + 2);
    EXPECT_FALSE(support::exists(drive / "top"));
    EXPECT_LT(run.peakKilobytes - base, 12 * 1024) << "peak " << run.peakKilobytes << " KiB, base " << base;
}

// The first subtree of the walk is one directory of 40,000 files, deleted in order by one
// thread, while 7 others delete 160,000 files of long names (38 MiB of lines) in the seven
// directories after it: those lines wait until the first directory is done, at most 8 MiB of
// them, past which the threads wait before their next entry. The output is the serial walk's
// all the same: each directory's files in the order the file system lists them.
TEST(HeldOutput, StaysWithinItsBoundWhileTheFirstSubtreeIsWalked) {
    if (!kPeaksMeasurable) GTEST_SKIP() << "no peak to measure under ThreadSanitizer";
    Baseline baseline;
    TempDir drive;
    Measurer measurer(drive, {"C:\\*", "/S", "/N"}, "8");
    const long base = baseline.kilobytes();
    for (int d = 0; d < 8; ++d) makeDirectory(drive / ("d" + std::to_string(d)));
    std::vector<std::string> listed;
    for (const auto& item : std::filesystem::directory_iterator(drive.path()))
        listed.push_back(item.path().filename().string());
    ASSERT_EQ(listed.size(), 8u);
    constexpr int kFirst = 40000;
    constexpr int kEachAfter = 160000 / 7;
    const std::string longName(236, 'n');
    auto name = [&](std::size_t directory, int n) { return (directory == 0 ? "f" : longName) + std::to_string(n); };
    for (std::size_t d = 0; d < listed.size(); ++d)
        for (int n = 0; n < (d == 0 ? kFirst : kEachAfter); ++n) makeFile(drive / (listed[d] + "/" + name(d, n)));
    // The order of the names, kept small: what this process holds is part of the program's
    // peak (its child starts as a copy of it).
    std::vector<std::vector<int>> order(listed.size());
    for (std::size_t d = 0; d < listed.size(); ++d)
        for (const auto& item : std::filesystem::directory_iterator(drive / listed[d]))
            order[d].push_back(std::stoi(item.path().filename().string().substr(d == 0 ? 1 : longName.size())));

    const Measured run = measurer.run();
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(parallel_e2e::filesIn(drive.path()), 0u);
    std::string serial;
    for (std::size_t d = 0; d < listed.size(); ++d)
        for (int n : order[d]) serial += "C:\\" + listed[d] + "\\" + name(d, n) + "\n";
    serial += std::to_string(kFirst + 7 * kEachAfter) + " files and 0 directories deleted\n";
    ASSERT_GT(serial.size(), std::size_t(36) << 20);
    parallel_e2e::expectSameOutput(serial, run.result.out);
    // The held text and what its growth leaves over, and the places of the subtrees.
    EXPECT_LT(run.peakKilobytes - base, 24 * 1024) << "peak " << run.peakKilobytes << " KiB, base " << base;
}

// ---------------------------------------------------------------------------------------------
// Threads that cannot be started
// ---------------------------------------------------------------------------------------------

// A user no process of this machine runs as, so that a limit of processes counts only the
// program's own threads; it owns the tree.
constexpr unsigned kLimitedUser = 64973;

void makeOwnedTree(const TempDir& drive) {
    for (int d = 0; d < 6; ++d)
        for (int s = 0; s < 3; ++s)
            for (int f = 0; f < 40; ++f) {
                const int n = d * 1000 + s * 100 + f;
                // Every third holds the string; one in ten is large enough to be searched ahead.
                std::string content(std::size_t(n % 10 == 0 ? 40000 : 20 + n % 7), 'a' + char(n % 26));
                if (n % 3 == 0) content += " needle";
                support::writeFile(
                    drive / ("d" + std::to_string(d) + "/s" + std::to_string(s) + "/f" + std::to_string(f) + ".txt"),
                    content);
            }
    support::writeFile(drive / "root.txt", "needle");
    for (const auto& item : std::filesystem::recursive_directory_iterator(drive.path()))
        EXPECT_EQ(::lchown(item.path().c_str(), kLimitedUser, kLimitedUser), 0);
    EXPECT_EQ(::chown(drive.path().c_str(), kLimitedUser, kLimitedUser), 0);
}

struct Refused {
    const char* name;
    const char* threads;  // NUKO_THREADS
    rlim_t processes;     // RLIMIT_NPROC: the main thread and this many less one
};

class ThreadsRefused : public ::testing::TestWithParam<Refused> {};

// Under a limit of processes the threads that cannot be started are no failure: the walk is
// done by those that could be (the main thread's alone at worst), silently, with the output
// and the tree of the walk on one thread. Before, the run died of an uncaught exception
// (SIGABRT) before it printed anything.
TEST_P(ThreadsRefused, TheThreadsThatStartedDoTheWalk) {
    if (::geteuid() != 0) GTEST_SKIP() << "a limit of processes for another user needs root";
    std::string why;
    if (!support::ordinaryUser(&why)) GTEST_SKIP() << why;
    const Refused& refused = GetParam();
    TempDir serialDrive;
    TempDir limitedDrive;
    makeOwnedTree(serialDrive);
    makeOwnedTree(limitedDrive);
    // The leak check at the end of a sanitizer build runs on a thread of its own.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::vector<std::pair<std::string, std::string>> env = {
        {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"}};
    const std::vector<std::string> args = {"C:\\*.txt", "/S", "/D", "/N", "/A:needle"};
    const support::RunResult serial = walk(serialDrive, args, "1", env, kLimitedUser);
    support::RunResult limited;
    {
        const Limit limit(RLIMIT_NPROC, refused.processes);
        limited = walk(limitedDrive, args, refused.threads, env, kLimitedUser);
    }
    ASSERT_EQ(serial.status, 0) << serial.err;
    EXPECT_EQ(limited.status, 0) << limited.err;
    EXPECT_EQ(limited.err, "");
    parallel_e2e::expectSameOutput(serial.out, limited.out);
    EXPECT_EQ(snapshot(serialDrive), snapshot(limitedDrive));
}

// The read-ahead helpers (four) start first, then the walk's threads, then the searchers.
const Refused kRefused[] = {
    {"NoThreadAtAll", "8", 1},
    {"TwoOfSevenWalkers", "8", 7},
    {"OneOfThreeSearchers", "4", 9},
};

INSTANTIATE_TEST_SUITE_P(Limits, ThreadsRefused, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<Refused>& info) { return info.param.name; });

}  // namespace
