// The status line of a run on a terminal. A thread of its own draws it a few times a second
// from the run's counters, which every thread of the walk adds to, and from what the walk's
// threads last told it; the layer keeps it off every other line (LxBeginStatusLine).
//
// The walk pays almost nothing for it: the drawing thread raises a flag when it wants to know
// the directory or the overwrite in hand, and the first thread of the walk that passes one
// with the flag raised writes it down and lowers the flag. Until then a thread only loads the
// flag, with no lock and no system call; without a terminal the flag is never raised.
#include "nuko/console/console.h"

#include "nuko/core/state.h"
#include "nuko/core/texts.h"
#include "platform/os2.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nuko {
namespace {

constexpr auto kQuiet = std::chrono::milliseconds(1000);
constexpr auto kRedraw = std::chrono::milliseconds(250);
constexpr std::string_view kEllipsis = "...";

// What the walk's threads last told the drawing thread, with the lock; the flags without it.
struct InHand {
    std::mutex lock;
    std::string directory;
    std::string overwritten;  // empty: no overwrite in hand
    const void* overwriter = nullptr;
    int pass = 0;
    int passes = 0;
    unsigned percent = 0;
};
InHand inHand;
alignas(64) std::atomic<bool> directoryWanted{false};
std::atomic<bool> overwriteWanted{false};

// The drawing thread, and how it is told to end.
std::mutex ticking;
std::condition_variable tick;
bool ending = false;
std::thread drawer;

// A token of this thread, to tell its overwrite from another thread's; and whether it wrote
// its overwrite down since the overwrite began.
const void* thisThread() {
    thread_local const char token = 0;
    return &token;
}
thread_local bool overwriteShown = false;

// A path as the run's lines show it (the drive as typed, the path from displayOffset on), and
// as a terminal may show it; the whole path where that leaves nothing.
std::string shownPath(const char* fullPath) {
    const std::string_view full = fullPath;
    const std::size_t offset = target.displayOffset < 0 ? 0 : std::size_t(target.displayOffset);
    std::string name = target.displayDrive;
    if (offset < full.size()) name += full.substr(offset);
    if (name.empty() || name == target.displayDrive) name = full;
    std::string shown(name.size(), '\0');
    shown.resize(LxShownName(name.data(), ULONG(name.size()), shown.data()));
    return shown;
}

// One character of a shown name: its bytes, and the columns it may take (every character
// beyond ASCII is counted as two, since it may be a wide one).
struct Shown {
    std::string_view bytes;
    std::size_t columns;
};

std::vector<Shown> charactersOf(std::string_view name) {
    std::vector<Shown> characters;
    for (std::size_t at = 0; at < name.size();) {
        std::size_t length = 1;
        while (at + length < name.size() && (static_cast<unsigned char>(name[at + length]) & 0xC0) == 0x80) ++length;
        characters.push_back({name.substr(at, length), length == 1 ? std::size_t(1) : std::size_t(2)});
        at += length;
    }
    return characters;
}

// The name fitted into `room` columns: whole when it fits, else "..." and as much of its end
// (the file's own name) as fits.
std::string fitName(std::string_view name, std::size_t room, std::size_t& columns) {
    const std::vector<Shown> characters = charactersOf(name);
    std::size_t total = 0;
    for (const Shown& c : characters) total += c.columns;
    std::size_t first = 0;
    std::size_t ellipsis = 0;
    columns = total;
    if (total > room) {
        ellipsis = kEllipsis.size() <= room ? kEllipsis.size() : 0;
        first = characters.size();
        columns = ellipsis;
        while (first > 0 && columns + characters[first - 1].columns <= room) columns += characters[--first].columns;
    }
    std::string fitted(ellipsis > 0 ? kEllipsis : std::string_view());
    for (std::size_t i = first; i < characters.size(); ++i) fitted += characters[i].bytes;
    return fitted;
}

// The counts so far, as the summary words them, without its line feed.
std::string countsSoFar() {
    const char* format = settings.summaryFormat;
    if (settings.dryRun == 1) format = format == kSummaryEa ? kSummaryEaDryRun : kSummaryDeleteDryRun;
    const long files = std::atomic_ref<LONG>(counters.filesDeleted).load(std::memory_order_relaxed);
    const long directories = std::atomic_ref<LONG>(counters.dirsRemoved).load(std::memory_order_relaxed);
    char counts[160];
    std::snprintf(counts, sizeof counts, format, files, directories);
    std::string text = counts;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Draws the line from what is known now, and asks the walk for what it will show next.
void draw() {
    ULONG width = 0;
    if (LxQueryOutputTerminal(&width) != NO_ERROR) return;
    std::string before = countsSoFar();
    std::string name;
    std::string after;
    {
        const std::lock_guard<std::mutex> lock(inHand.lock);
        if (!inHand.overwritten.empty()) {
            before += kOverwriting;
            name = inHand.overwritten;
            char pass[64];
            std::snprintf(pass, sizeof pass, kOverwritePass, inHand.pass, inHand.passes, inHand.percent);
            after = pass;
        } else if (!inHand.directory.empty()) {
            before += kStatusDirectory;
            name = inHand.directory;
        }
    }
    directoryWanted.store(true, std::memory_order_relaxed);
    overwriteWanted.store(true, std::memory_order_relaxed);
    // The last column stays free: a line that fills it makes some terminals wrap at once.
    const std::size_t usable = width > 1 ? width - 1 : 0;
    // A narrow terminal shows the counts alone, or nothing.
    if (before.size() + after.size() >= usable) {
        before = countsSoFar();
        name.clear();
        after.clear();
        if (before.size() >= usable) return;
    }
    std::size_t nameColumns = 0;
    const std::string fitted = fitName(name, usable - before.size() - after.size(), nameColumns);
    const std::string text = before + fitted + after;
    LxShowStatusLine(text.data(), ULONG(text.size()), ULONG(before.size() + nameColumns + after.size()));
}

// Quiet for the first second, so that a short run shows nothing; then a few times a second.
// The walk is asked for the directory in hand a moment before the first drawing.
void drawUntilTheEnd() {
    std::unique_lock<std::mutex> lock(ticking);
    if (tick.wait_for(lock, kQuiet - kRedraw, [] { return ending; })) return;
    directoryWanted.store(true, std::memory_order_relaxed);
    overwriteWanted.store(true, std::memory_order_relaxed);
    if (tick.wait_for(lock, kRedraw, [] { return ending; })) return;
    do {
        lock.unlock();
        draw();
        lock.lock();
    } while (!tick.wait_for(lock, kRedraw, [] { return ending; }));
}

}  // namespace

StatusLine::StatusLine() {
    if (LxBeginStatusLine() != NO_ERROR) return;
    {
        const std::lock_guard<std::mutex> lock(inHand.lock);
        inHand.directory.clear();
        inHand.overwritten.clear();
    }
    ending = false;
    drawer = std::thread(drawUntilTheEnd);
}

StatusLine::~StatusLine() {
    if (!drawer.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(ticking);
        ending = true;
    }
    tick.notify_all();
    drawer.join();
    directoryWanted = false;
    overwriteWanted = false;
    LxEraseStatusLine();
}

void noteDirectory(const char* fullPath) {
    if (!directoryWanted.load(std::memory_order_relaxed)) return;
    // Another thread writing its own down now is as good.
    std::unique_lock<std::mutex> lock(inHand.lock, std::try_to_lock);
    if (!lock.owns_lock()) return;
    inHand.directory = shownPath(fullPath);
    directoryWanted.store(false, std::memory_order_relaxed);
}

void noteOverwrite(const char* fullPath, int pass, int passes, unsigned long long done, unsigned long long length) {
    if (!overwriteWanted.load(std::memory_order_relaxed)) return;
    std::unique_lock<std::mutex> lock(inHand.lock, std::try_to_lock);
    if (!lock.owns_lock()) return;
    inHand.overwritten = shownPath(fullPath);
    inHand.overwriter = thisThread();
    overwriteShown = true;
    inHand.pass = pass;
    inHand.passes = passes;
    inHand.percent = length == 0 ? 100 : unsigned(done * 100 / length);
    overwriteWanted.store(false, std::memory_order_relaxed);
}

void endOverwrite() {
    // Only a thread that wrote its overwrite down has anything to take back.
    if (!overwriteShown) return;
    overwriteShown = false;
    const std::lock_guard<std::mutex> lock(inHand.lock);
    if (inHand.overwriter != thisThread()) return;
    inHand.overwritten.clear();
    inHand.overwriter = nullptr;
}

void eraseStatusLine() { LxEraseStatusLine(); }

}  // namespace nuko
