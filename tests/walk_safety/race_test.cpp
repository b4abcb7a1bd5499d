// The real race, for about a second each: another thread exchanges an entry of the tree with a
// link to outside the drive as fast as it can while the real NUKO walks the tree, run after
// run. Nothing outside may change in any run.
#include "walk_safety.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRaceTime = std::chrono::milliseconds(1000);

// Exchanges two names of one directory (RENAME_EXCHANGE) until stopped.
class Exchanger {
public:
    Exchanger(std::string a, std::string b) : a_(std::move(a)), b_(std::move(b)) {
        thread_ = std::thread([this] {
            while (!stop_.load(std::memory_order_relaxed))
                renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE);
        });
    }
    ~Exchanger() {
        stop_ = true;
        thread_.join();
    }

private:
    std::string a_, b_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Runs NUKO on a fresh tree again and again for about a second. In each run `link` (below the
// drive's root) points at `target` (below the outside directory) and is exchanged with
// `exchanged` all the time; the outside is checked after every run.
struct RaceCase {
    std::function<void(const support::TempDir&)> makeTree;
    std::string link;
    std::string target;
    std::string exchanged;
    std::vector<std::string> args;
};

// The walk on one thread and on 8.
class Race : public ::testing::TestWithParam<const char*> {};

void race(const RaceCase& c, const char* threads) {
    support::RunOptions options;
    options.env = {{"NUKO_THREADS", threads}};
    walk_safety::Outside outside;
    const auto before = outside.snapshot();
    int runs = 0;
    for (const auto end = Clock::now() + kRaceTime; Clock::now() < end || runs == 0; ++runs) {
        support::TempDir drive;
        c.makeTree(drive);
        ASSERT_EQ(symlink(outside.at(c.target).c_str(), (drive / c.link).c_str()), 0);
        {
            Exchanger exchanger(drive / c.link, drive / c.exchanged);
            support::runOnDrive(support::kNuko, drive, c.args, "", options);
        }
        ASSERT_EQ(outside.snapshot(), before) << "run " << runs;
    }
}

TEST_P(Race, DirectoryExchangedWithALinkDuringSlashSSlashD) {
    race({[](const support::TempDir& drive) {
              for (int i = 0; i < 200; ++i) support::writeFile(drive / ("att/sub/big/f" + std::to_string(i)), "x");
              for (int i = 0; i < 20; ++i) support::writeFile(drive / ("att/sub/g" + std::to_string(i)), "y");
          },
          "att/lnk",
          "victim",
          "att/sub",
          {"C:\\att", "/S", "/D", "/N", "/L"}},
         GetParam());
}

// A read-only setuid file of the attacker's, exchanged with a link to a program: clearing the
// read-only bit must never land on the program.
TEST_P(Race, ReadOnlyFileExchangedWithALinkDuringSlashR) {
    race({[](const support::TempDir& drive) {
              for (int i = 0; i < 50; ++i) {
                  const std::string name = drive / ("t/r" + std::to_string(i) + ".txt");
                  support::writeFile(name, "r");
                  ASSERT_EQ(chmod(name.c_str(), 04555), 0);
              }
          },
          "t/lnk.txt",
          "prog",
          "t/r25.txt",
          {"C:\\t\\*.txt", "/R", "/N", "/L"}},
         GetParam());
}

INSTANTIATE_TEST_SUITE_P(Threads, Race, ::testing::Values("1", "8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "1" ? std::string("Serial") : std::string("Parallel");
                         });

}  // namespace
