// LxSetReadAhead and the helpers that read the statuses of a batch ahead of the walk.
#include "platform/walk/read_ahead.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace lx {
namespace {

// Slots a helper claims at a time: few enough that several helpers share a batch, enough that
// they do not pass the cursor's cache line back and forth for every name.
constexpr std::size_t kChunk = 8;

// Held files the walk's thread hands on at a time for the helpers to let go, and how many a
// helper takes at a time.
constexpr std::size_t kLetGoChunk = 64;
constexpr std::size_t kLetGoTake = 8;
// At most this many inodes are held at a time, and at most half of the descriptors the process
// may still open, past the ones kept for the walk itself.
constexpr long kMostHeld = 4096;
constexpr long kDescriptorsKept = 512;

// The batches waiting for helpers, oldest first, and the helpers themselves. The walk's threads
// publish and withdraw batches under the lock; the statuses are read outside it.
struct Pool {
    std::mutex lock;
    std::condition_variable work;
    AheadBatch* first = nullptr;
    AheadBatch* last = nullptr;
    bool stopping = false;
    std::vector<std::thread> helpers;
    // Held files whose entries have had their turn, for a helper to let go: never more than the
    // files that can be held.
    std::array<int, kMostHeld> letGo{};
    std::size_t letGoCount = 0;
};
Pool pool;
std::atomic<unsigned> helperCount{0};
// Helpers waiting for a batch: while none is, a batch is read by its own search alone, so that
// walks busy on every core do not queue up behind two helpers.
std::atomic<unsigned> idleHelpers{0};
// Threads whose walk holds a directory, and how many may while the helpers still have a
// processor of their own.
std::atomic<int> walking{0};
std::atomic<int> walkingRoom{0};
// How many more inodes the helpers may hold, and how many they may hold in all.
std::atomic<long> holdRoom{0};
std::atomic<long> holdsAllowed{0};
// LxSetReadAhead is called by the main thread; the lock keeps two calls apart all the same.
std::mutex setting;

// With the pool's lock.
void unqueue(AheadBatch& batch) {
    if (!batch.inQueue) return;
    AheadBatch* previous = nullptr;
    for (AheadBatch* at = pool.first; at != nullptr; previous = at, at = at->queued) {
        if (at != &batch) continue;
        (previous != nullptr ? previous->queued : pool.first) = at->queued;
        if (pool.last == at) pool.last = previous;
        break;
    }
    batch.queued = nullptr;
    batch.inQueue = false;
}

// A regular file is held while its status is read: a helper opens it O_PATH (which reads
// nothing and counts neither as a reader nor as a writer) and keeps the descriptor until the
// walk has had the entry's turn. A file unlinked meanwhile is freed when the helper lets it go:
// freeing the inode and its data is much of what an unlink costs, and it is then done on the
// helper's processor, not in the deletions of the walk's thread, which the kernel makes one at a
// time within a directory. The status itself is read by name, as without the hold, so the hold
// changes nothing the walk is told; the open resolves the one name beneath the directory and
// follows no link and crosses no mount, and any failure of it only leaves the file unheld.
std::atomic<bool> holding{true};  // openat2 is there (Linux 5.6 on)

int openHold(int fd, const char* name) {
    struct open_how how {};
    how.flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_SYMLINKS;
    const long held = retryInterrupted([&] { return syscall(SYS_openat2, fd, name, &how, sizeof how); });
    if (held < 0 && errno == ENOSYS) holding.store(false, std::memory_order_relaxed);
    return int(held);
}

int readHeld(int fd, AheadSlot& slot) {
    slot.hold = -1;
    if (slot.holdable && holding.load(std::memory_order_relaxed)) {
        if (holdRoom.fetch_sub(1, std::memory_order_relaxed) > 0) {
            slot.hold = openHold(fd, slot.name);
        }
        if (slot.hold < 0) holdRoom.fetch_add(1, std::memory_order_relaxed);
    }
    return readStatus(fd, slot.name, slot.status);
}

void letGoOf(const int* held, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) close(held[i]);
    holdRoom.fetch_add(long(count), std::memory_order_relaxed);
}

void readSlots(AheadBatch& batch) {
    std::size_t first = 0;
    std::size_t last = 0;
    while (batch.claim(first, last)) {
        for (std::size_t index = first; index < last; ++index) {
            AheadSlot& slot = batch.slot(index);
            int expected = AheadSlot::Free;
            if (!slot.state.compare_exchange_strong(expected, AheadSlot::Taken, std::memory_order_acq_rel)) continue;
            slot.error = readHeld(batch.fd(), slot);
            slot.state.store(AheadSlot::Done, std::memory_order_release);
        }
    }
}

// A helper takes the oldest batch waiting, reads what is left of it, withdraws it once every
// slot is claimed, and goes on to the next. Signals stay with the walk's threads.
void helperLoop() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock held(pool.lock);
    for (;;) {
        idleHelpers.fetch_add(1, std::memory_order_relaxed);
        pool.work.wait(held, [] { return pool.stopping || pool.first != nullptr || pool.letGoCount != 0; });
        idleHelpers.fetch_sub(1, std::memory_order_relaxed);
        // The files still held are let go by the helpers, side by side, before they end.
        if (pool.stopping && pool.letGoCount == 0) return;
        if (pool.first == nullptr || pool.stopping) {
            // Batches first: a status the walk waits for comes before a file to let go. A few
            // at a time, so that the helpers share the freeing of large files.
            std::array<int, kLetGoTake> letting;
            const std::size_t count = std::min(pool.letGoCount, letting.size());
            pool.letGoCount -= count;
            std::copy_n(pool.letGo.begin() + std::ptrdiff_t(pool.letGoCount), count, letting.begin());
            if (pool.letGoCount != 0) pool.work.notify_one();
            held.unlock();
            letGoOf(letting.data(), count);
            held.lock();
            continue;
        }
        AheadBatch& batch = *pool.first;
        batch.enter();
        held.unlock();
        readSlots(batch);
        held.lock();
        unqueue(batch);
        // The last the helper does with the batch: its owner may end it from here on.
        batch.leave();
    }
}

// The descriptors the process may open. The holds want room of their own beyond the walk's:
// while helpers run, the soft limit is raised by what they may hold, as far as the hard limit
// allows, and put back when they end (the descriptors already open stay open).
rlim_t softLimitBefore = 0;
bool softLimitRaised = false;

// Linux grows a process's table of descriptors by copying it, and while several threads share
// the table each growth waits for an RCU grace period, milliseconds in all for every doubling.
// The table is grown at once to the size the holds may need, by a descriptor opened that far
// up and closed again: one wait (none while the process has one thread), never one per
// doubling in the middle of a walk.
void growDescriptorTable(int highest) {
    const int base = retryInterrupted([] { return open("/", O_PATH | O_CLOEXEC); });
    if (base < 0) return;
    const int far = fcntl(base, F_DUPFD_CLOEXEC, highest);
    if (far >= 0) close(far);
    close(base);
}

long roomForHolds() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur == RLIM_INFINITY) return kMostHeld;
    if (!softLimitRaised && limit.rlim_cur < limit.rlim_max) {
        const rlim_t before = limit.rlim_cur;
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, before + 2 * kMostHeld);
        if (setrlimit(RLIMIT_NOFILE, &limit) == 0) {
            softLimitBefore = before;
            softLimitRaised = true;
        } else {
            limit.rlim_cur = before;
        }
    }
    const long room = std::clamp((long(limit.rlim_cur) - kDescriptorsKept) / 2, 0L, kMostHeld);
    growDescriptorTable(int(room + kDescriptorsKept));
    return room;
}

void giveBackDescriptors() {
    if (!softLimitRaised) return;
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = softLimitBefore;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    softLimitRaised = false;
}

// The descriptors open now, counted in /proc/self/fd (the count's own descriptor left out);
// -1 when it cannot be read.
long descriptorsOpen() {
    DIR* listing = opendir("/proc/self/fd");
    if (listing == nullptr) return -1;
    long count = 0;
    while (const dirent* entry = readdir(listing))
        if (entry->d_name[0] != '.') ++count;
    closedir(listing);
    return count - 1;
}

void stopHelpers() {
    {
        std::lock_guard guard(pool.lock);
        pool.stopping = true;
    }
    pool.work.notify_all();
    for (std::thread& helper : pool.helpers) helper.join();
    pool.helpers.clear();
    std::lock_guard guard(pool.lock);
    letGoOf(pool.letGo.data(), pool.letGoCount);
    pool.letGoCount = 0;
    pool.stopping = false;
    helperCount.store(0, std::memory_order_relaxed);
    holdsAllowed.store(0, std::memory_order_relaxed);
}

}  // namespace

int readStatus(int fd, const char* name, struct statx& status) {
    if (retryInterrupted([&] { return statx(fd, name, AT_SYMLINK_NOFOLLOW, kStatusMask, &status); }) == 0) return 0;
    return errno;
}

bool AheadBatch::reserve(std::size_t count) {
    if (count <= capacity_) return true;
    std::unique_ptr<AheadSlot[]> room(new (std::nothrow) AheadSlot[count]);
    if (!room) return false;
    slots_ = std::move(room);
    capacity_ = count;
    return true;
}

bool AheadBatch::begin(int fd, std::size_t count) {
    end();
    if (!helpersFree()) return false;
    for (std::size_t index = 0; index < count; ++index) {
        slots_[index].hold = -1;
        slots_[index].state.store(AheadSlot::Free, std::memory_order_relaxed);
    }
    fd_ = fd;
    count_ = count;
    letGoUpTo_ = 0;
    cursor_.store(0, std::memory_order_relaxed);
    active_ = true;
    {
        std::lock_guard guard(pool.lock);
        (pool.last != nullptr ? pool.last->queued : pool.first) = this;
        pool.last = this;
        inQueue = true;
    }
    pool.work.notify_all();
    return true;
}

int AheadBatch::take(std::size_t index, struct statx& status, bool& selfRead) {
    // The entries before this one have had their turn: the inodes held for them can go.
    if (index >= letGoUpTo_ + kLetGoChunk) letGo(index);
    AheadSlot& slot = slots_[index];
    int state = AheadSlot::Free;
    selfRead = slot.state.compare_exchange_strong(state, AheadSlot::Taken, std::memory_order_acq_rel);
    if (selfRead) {
        slot.state.store(AheadSlot::Done, std::memory_order_relaxed);
        return readStatus(fd_, slot.name, status);
    }
    // A helper has this one in hand: one statx.
    while (slot.state.load(std::memory_order_acquire) != AheadSlot::Done) std::this_thread::yield();
    status = slot.status;
    return slot.error;
}

// The files held for slots letGoUpTo_ to upTo - 1 go to the helpers, which let them go there;
// without helpers (or room) they are let go here.
void AheadBatch::letGo(std::size_t upTo) {
    bool handed = false;
    {
        std::lock_guard guard(pool.lock);
        for (std::size_t index = letGoUpTo_; index < upTo; ++index) {
            AheadSlot& slot = slots_[index];
            if (slot.state.load(std::memory_order_acquire) != AheadSlot::Done || slot.hold < 0) continue;
            const int held = std::exchange(slot.hold, -1);
            if (!pool.helpers.empty() && pool.letGoCount < pool.letGo.size()) {
                pool.letGo[pool.letGoCount++] = held;
                handed = true;
            } else {
                letGoOf(&held, 1);
            }
        }
    }
    letGoUpTo_ = upTo;
    if (handed) pool.work.notify_one();
}

bool AheadBatch::claim(std::size_t& first, std::size_t& last) {
    first = cursor_.fetch_add(kChunk, std::memory_order_relaxed);
    if (first >= count_) return false;
    last = std::min(first + kChunk, count_);
    return true;
}

void AheadBatch::end() {
    if (!active_) return;
    {
        std::lock_guard guard(pool.lock);
        unqueue(*this);
    }
    cursor_.store(count_, std::memory_order_relaxed);
    for (std::size_t index = 0; index < count_; ++index) {
        int state = AheadSlot::Free;
        slots_[index].state.compare_exchange_strong(state, AheadSlot::Taken, std::memory_order_acq_rel);
    }
    while (users_.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    letGo(count_);
    active_ = false;
}

APIRET setReadAheadThreads(unsigned threads) {
    std::lock_guard guard(setting);
    if (threads == helperCount.load(std::memory_order_relaxed)) return NO_ERROR;
    stopHelpers();
    // Before the helpers start, so that the process may still have one thread.
    const long room = threads == 0 ? 0 : roomForHolds();
    try {
        for (unsigned i = 0; i < threads; ++i) pool.helpers.emplace_back(helperLoop);
    } catch (const std::system_error&) {
        // As many as could be started read ahead; none is no worse than the walk alone.
    }
    helperCount.store(unsigned(pool.helpers.size()), std::memory_order_relaxed);
    holdRoom.store(pool.helpers.empty() ? 0 : room, std::memory_order_relaxed);
    holdsAllowed.store(pool.helpers.empty() ? 0 : room, std::memory_order_relaxed);
    if (pool.helpers.empty()) giveBackDescriptors();
    // One walk alone is always helped: it is the flat directory that the helpers are for.
    const int processors = int(std::thread::hardware_concurrency()) - int(pool.helpers.size());
    walkingRoom.store(std::max(processors, 1), std::memory_order_relaxed);
    return pool.helpers.size() == threads ? NO_ERROR : ERROR_NOT_ENOUGH_MEMORY;
}

bool helpersFree() {
    return idleHelpers.load(std::memory_order_relaxed) != 0 &&
           walking.load(std::memory_order_relaxed) <= walkingRoom.load(std::memory_order_relaxed);
}

void noteWalking(int change) { walking.fetch_add(change, std::memory_order_relaxed); }

bool readAheadOn() { return helperCount.load(std::memory_order_relaxed) != 0; }

}  // namespace lx

APIRET LxQueryDescriptorRoom(ULONG* pcRoom) {
    if (pcRoom == nullptr) return ERROR_INVALID_PARAMETER;
    *pcRoom = 0;
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return lx::fromErrno(errno);
    // Without a count of what is open, as many as a process starts with and a few more.
    constexpr long kOpenUncounted = 64;
    long open = lx::descriptorsOpen();
    if (open < 0) open = kOpenUncounted;
    // An unlimited table is still one the kernel caps (fs.nr_open, 1,048,576 by default).
    constexpr rlim_t kMostCounted = rlim_t(1) << 20;
    const long soft = long(std::min(limit.rlim_cur, kMostCounted));
    const long room = soft - open - lx::holdsAllowed.load(std::memory_order_relaxed);
    *pcRoom = room > 0 ? ULONG(room) : 0;
    return NO_ERROR;
}

APIRET LxSetReadAhead(ULONG threads) {
    constexpr ULONG kMostHelpers = 16;
    if (threads > kMostHelpers) return ERROR_INVALID_PARAMETER;
    return lx::setReadAheadThreads(unsigned(threads));
}
