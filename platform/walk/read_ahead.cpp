// LxSetReadAhead and the helpers that read the statuses of a batch ahead of the walk.
#include "platform/walk/read_ahead.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace lx {
namespace {

// Slots a helper claims at a time: few enough that several helpers share a batch, enough that
// they do not pass the cursor's cache line back and forth for every name.
constexpr std::size_t kChunk = 8;

// The batches waiting for helpers, oldest first, and the helpers themselves. The walk's threads
// publish and withdraw batches under the lock; the statuses are read outside it.
struct Pool {
    std::mutex lock;
    std::condition_variable work;
    AheadBatch* first = nullptr;
    AheadBatch* last = nullptr;
    bool stopping = false;
    std::vector<std::thread> helpers;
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

void readSlots(AheadBatch& batch) {
    std::size_t first = 0;
    std::size_t last = 0;
    while (batch.claim(first, last)) {
        for (std::size_t index = first; index < last; ++index) {
            AheadSlot& slot = batch.slot(index);
            int expected = AheadSlot::Free;
            if (!slot.state.compare_exchange_strong(expected, AheadSlot::Taken, std::memory_order_acq_rel)) continue;
            slot.error = readStatus(batch.fd(), slot.name, slot.status);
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
        pool.work.wait(held, [] { return pool.stopping || pool.first != nullptr; });
        idleHelpers.fetch_sub(1, std::memory_order_relaxed);
        if (pool.stopping) return;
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

void stopHelpers() {
    {
        std::lock_guard guard(pool.lock);
        pool.stopping = true;
    }
    pool.work.notify_all();
    for (std::thread& helper : pool.helpers) helper.join();
    pool.helpers.clear();
    std::lock_guard guard(pool.lock);
    pool.stopping = false;
    helperCount.store(0, std::memory_order_relaxed);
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
    for (std::size_t index = 0; index < count; ++index)
        slots_[index].state.store(AheadSlot::Free, std::memory_order_relaxed);
    fd_ = fd;
    count_ = count;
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
    active_ = false;
}

APIRET setReadAheadThreads(unsigned threads) {
    std::lock_guard guard(setting);
    if (threads == helperCount.load(std::memory_order_relaxed)) return NO_ERROR;
    stopHelpers();
    try {
        for (unsigned i = 0; i < threads; ++i) pool.helpers.emplace_back(helperLoop);
    } catch (const std::system_error&) {
        // As many as could be started read ahead; none is no worse than the walk alone.
    }
    helperCount.store(unsigned(pool.helpers.size()), std::memory_order_relaxed);
    // One walk alone is always helped: it is the flat directory that the helpers are for.
    const int room = int(std::thread::hardware_concurrency()) - int(pool.helpers.size());
    walkingRoom.store(std::max(room, 1), std::memory_order_relaxed);
    return pool.helpers.size() == threads ? NO_ERROR : ERROR_NOT_ENOUGH_MEMORY;
}

bool helpersFree() {
    return idleHelpers.load(std::memory_order_relaxed) != 0 &&
           walking.load(std::memory_order_relaxed) <= walkingRoom.load(std::memory_order_relaxed);
}

void noteWalking(int change) { walking.fetch_add(change, std::memory_order_relaxed); }

bool readAheadOn() { return helperCount.load(std::memory_order_relaxed) != 0; }

}  // namespace lx

APIRET LxSetReadAhead(ULONG threads) {
    constexpr ULONG kMostHelpers = 16;
    if (threads > kMostHelpers) return ERROR_INVALID_PARAMETER;
    return lx::setReadAheadThreads(unsigned(threads));
}
