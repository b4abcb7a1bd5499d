// A selected name exchanged again and again with an entry that the run must leave (renameat2
// RENAME_EXCHANGE, as an atomic save or a log rotation does) by a loop on another thread of the
// test, while the walk runs on 8 threads. The loop stops at a moment after the walk's last look
// at the name that a fault would go by (the helpers' read ahead of its status, the open for its
// content search, the status its removal was decided on) and leaves the other entry under the
// name: whatever the walk then deletes or removes by that name must be looked at first. So the
// other entry never goes; without the look before the unlink it goes in most runs.
#include "walk_safety.h"

#include "platform/testhooks.h"
#include "support/mapped_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kEntries = 256;
constexpr int kRuns = 8;

// Exchanges `a` and `b` twice in a row and then waits a little, so that `a` holds its own entry
// most of the time, until stopped; stopped, it leaves `b`'s entry under `a`.
class ExchangeLoop {
public:
    ExchangeLoop(std::string a, std::string b) : a_(std::move(a)), b_(std::move(b)) {
        thread_ = std::thread([this] {
            while (!stopping_.load()) {
                exchange();
                exchange();
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
    }
    ~ExchangeLoop() { stop(); }
    // Once, from whichever thread of the walk gets there first.
    void stop() {
        if (stopping_.exchange(true)) return;
        thread_.join();
        exchange();
        stopped_ = true;
    }
    bool stopped() const { return stopped_; }

private:
    void exchange() { ::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE); }
    std::string a_, b_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> stopped_{false};
    std::thread thread_;
};

// Where the loop stops: at the listing of the entry that the directory lists right before the
// exchanged one (so that the walk's own read of the exchanged one, if it makes one, comes after
// the loop and sees the other entry); when DosOpen has checked the file it opened under the
// exchanged name; or at the fourth look at a directory's name (its listing, the look before it
// is entered, its own status, and the query its removal is decided on).
enum class StopAt { PreviousListed, Opened, FourthLook };

struct Watch {
    StopAt at;
    std::string name;  // the exchanged name, or the one listed before it
    std::atomic<int> looks{0};
    ExchangeLoop* loop = nullptr;
};

void atListing(const char* /*directory*/, const char* name, void* context) {
    auto& watch = *static_cast<Watch*>(context);
    if (watch.name != name) return;
    const int look = ++watch.looks;
    if (watch.at == StopAt::PreviousListed || (watch.at == StopAt::FourthLook && look == 4)) watch.loop->stop();
}

void atStep(LxStep step, const char* /*directory*/, const char* name, void* context) {
    auto& watch = *static_cast<Watch*>(context);
    if (step == LX_STEP_OPENED && watch.at == StopAt::Opened && watch.name == name) watch.loop->stop();
}

struct Row {
    const char* what;
    std::vector<std::string> options;
    bool directories;
    std::size_t size;  // of each selected file
    StopAt stopAt;
    // What makes u/other unselected, once made like the selected ones.
    void (*other)(const std::string& path);
};

void writeOfSize(const std::string& path, std::size_t size, bool withString) {
    std::string data(size, 'x');
    if (withString) data.replace(size - 6, 6, "needle");
    support::writeFile(path, data);
}

void setOld(const std::string& path) {
    const timespec old[2] = {{978307200, 0}, {978307200, 0}};  // 2001-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
}

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The names of a directory in the order its listing gives them.
std::vector<std::string> listingOrder(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

TEST(ExchangeLoop, AParallelWalkNeverTakesAnUnselectedEntryAlong) {
    const Row rows[] = {
        {"/B:LT1K, the other of 2 KiB, statuses read ahead",
         {"/B:LT1K"},
         false,
         100,
         StopAt::PreviousListed,
         [](const std::string& path) { writeOfSize(path, 2048, true); }},
        {"/T:LT2010, the other new, statuses read ahead",
         {"/T:LT2010"},
         false,
         100,
         StopAt::PreviousListed,
         [](const std::string& path) { support::writeFile(path, std::string(100, 'x')); }},
        {"the read-only rule, the other read-only, statuses read ahead",
         {},
         false,
         100,
         StopAt::PreviousListed,
         [](const std::string& path) { ASSERT_EQ(::chmod(path.c_str(), 0444), 0); }},
        {"/A: at its turn, the other without the string",
         {"/A:needle"},
         false,
         4096,
         StopAt::Opened,
         [](const std::string& path) { writeOfSize(path, 4096, false); }},
        {"/A: searched ahead, the other without the string",
         {"/A:needle"},
         false,
         65536,
         StopAt::Opened,
         [](const std::string& path) { writeOfSize(path, 65536, false); }},
        {"/S /D, the other read-only, which only /Y removes",
         {"/S", "/D"},
         true,
         0,
         StopAt::FourthLook,
         [](const std::string& path) { ASSERT_EQ(::chmod(path.c_str(), 0555), 0); }},
    };
    ::setenv("NUKO_THREADS", "8", 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        int stopped = 0;
        for (int run = 0; run < kRuns; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            support::TempDir drive;
            const support::MappedDrives onDrive("C=" + drive.path(), drive.path());
            for (int i = 0; i < kEntries; ++i) {
                const std::string path = drive / ("t/e" + std::to_string(1000 + i));
                if (row.directories) {
                    support::makeDir(path);
                    continue;
                }
                writeOfSize(path, row.size, true);
                setOld(path);
            }
            const std::string other = drive / "u/other";
            if (row.directories) {
                support::makeDir(other);
            } else {
                writeOfSize(other, row.size, true);
                setOld(other);
            }
            row.other(other);
            const ino_t kept = inodeOf(other);
            // Late in the listing, so that the helpers have read its status long before its turn.
            const std::vector<std::string> order = listingOrder(drive / "t");
            ASSERT_EQ(order.size(), std::size_t(kEntries));
            const std::size_t at = kEntries * 3 / 4;
            const std::string exchanged = drive / ("t/" + order[at]);

            ExchangeLoop loop(exchanged, other);
            Watch watch{row.stopAt, row.stopAt == StopAt::PreviousListed ? order[at - 1] : order[at]};
            watch.loop = &loop;
            LxTestAfterListing(atListing, &watch);
            LxTestAtStep(atStep, &watch);
            std::vector<std::string> args = {"C:\\t"};
            args.insert(args.end(), row.options.begin(), row.options.end());
            walk_safety::runNuko(args);
            LxTestAfterListing(nullptr, nullptr);
            LxTestAtStep(nullptr, nullptr);
            stopped += loop.stopped() ? 1 : 0;
            loop.stop();

            EXPECT_TRUE(inodeOf(exchanged) == kept || inodeOf(other) == kept) << order[at] << " took it along";
            ::chmod(other.c_str(), 0755);
            ::chmod(exchanged.c_str(), 0755);
        }
        // The walk came to the moment the loop stops at.
        EXPECT_GT(stopped, 0);
    }
    ::unsetenv("NUKO_THREADS");
}

}  // namespace
