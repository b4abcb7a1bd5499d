// The searchers of files ahead of their turn. One lock keeps the queue of files no searcher has
// begun and the state of every file ahead; the window's room is counted apart, without it.
#include "nuko/core/read_ahead.h"

#include "nuko/core/parallel.h"
#include "nuko/core/threads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace nuko::readahead {

namespace {

// How long a searcher sleeps between two looks while the abort question is asked, and how
// often a thread waiting for a search at its turn looks at the abort key.
constexpr auto kPausedLook = std::chrono::milliseconds(1);
constexpr auto kKeyLookInterval = std::chrono::milliseconds(10);

std::mutex turn;
std::condition_variable queued;  // a file queued, one to close, or the end of the run
std::condition_variable done;    // a search done
std::deque<Ahead*> queue;
std::deque<PLXFILE> closing;  // files to close, their names gone
std::vector<std::thread> searchers;
bool ending = false;
SearchWork searchWork = nullptr;
AbortCheck abortCheck = nullptr;
std::atomic<int> room{0};
int windowSize = 0;

thread_local bool searcherThread = false;
// The file this searcher works on, read by its checkpoint; its `unwanted_` only with the lock.
thread_local Ahead* current = nullptr;
std::atomic<int> unwantedCount{0};  // files marked unwanted while a searcher works on them

void closeTicket(PLXFILE ticket) {
    HFILE handle = 0;
    if (LxTakeOverFile(ticket, &handle) == NO_ERROR) DosClose(handle);
}

}  // namespace

// The search of one file on a searcher. The file is taken into this thread's handles for the
// search and handed back after it, for the directory's thread to close at the file's turn.
void searcherLoop() {
    searcherThread = true;
    std::unique_lock<std::mutex> lock(turn);
    for (;;) {
        while (!ending && queue.empty() && closing.empty()) queued.wait(lock);
        // The files still to close are closed by the searchers, side by side, before they end.
        if (ending && closing.empty()) return;
        // Nothing is begun while the abort question is asked.
        if (!ending && parallel::paused()) {
            lock.unlock();
            std::this_thread::sleep_for(kPausedLook);
            lock.lock();
            continue;
        }
        if (!closing.empty()) {
            PLXFILE ticket = closing.front();
            closing.pop_front();
            lock.unlock();
            closeTicket(ticket);
            lock.lock();
            continue;
        }
        if (ending) return;
        Ahead& file = *queue.front();
        queue.pop_front();
        file.state_ = Ahead::State::Running;
        current = &file;
        PLXFILE ticket = file.ticket_;
        file.ticket_ = nullptr;
        lock.unlock();

        short found = 0;
        FileWork work = FileWork::Failed;
        HFILE handle = 0;
        if (LxTakeOverFile(ticket, &handle) == NO_ERROR) {
            work = searchWork(handle, found);
            if (LxHandOverFile(handle, &ticket) != NO_ERROR) {
                // Nothing to hand back: the verdict cannot be bound to the file, so it is none.
                DosClose(handle);
                ticket = nullptr;
                if (work == FileWork::Ok) work = FileWork::Failed;
            }
        } else {
            ticket = nullptr;
        }

        lock.lock();
        current = nullptr;
        file.ticket_ = ticket;
        file.work_ = work;
        file.found_ = found;
        file.state_ = Ahead::State::Done;
        done.notify_all();
    }
}

void start(int threads, SearchWork work, AbortCheck check) {
    searchWork = work;
    abortCheck = check;
    ending = false;
    if (threads <= 1) return;
    // A searcher that cannot be started (no memory, a limit of processes) leaves its files to
    // the others, and to the walks at each file's turn when there are none.
    startThreads(searchers, threads - 1, searcherLoop);
    if (searchers.empty()) return;
    windowSize = threads * kWindowPerThread;
    room = windowSize;
}

void stop() {
    {
        const std::lock_guard<std::mutex> lock(turn);
        ending = true;
        queued.notify_all();
    }
    for (std::thread& searcher : searchers) searcher.join();
    searchers.clear();
    for (PLXFILE ticket : closing) closeTicket(ticket);
    closing.clear();
    windowSize = 0;
    room = 0;
}

bool on() { return !searchers.empty(); }
bool onSearcher() { return searcherThread; }
int window() { return windowSize; }

bool searcherCheckpoint() {
    for (;;) {
        if (unwantedCount.load(std::memory_order_acquire) > 0) {
            const std::lock_guard<std::mutex> lock(turn);
            if (current != nullptr && current->unwanted_) return true;
        }
        // A stop signal ends the run; the directory's thread says so at the file's turn.
        if (LxStopRequested() || parallel::aborted()) return true;
        if (!parallel::paused()) return false;
        // Nothing a search does deletes anything, but no thread works while the question is shown.
        std::this_thread::sleep_for(kPausedLook);
    }
}

void closeElsewhere(OpenFile& file) {
    if (!file || !on()) return;
    // No more are waiting to be closed than files may be ahead: past that, this thread closes
    // its own, so that the descriptors stay within what the walk counted for them.
    const std::lock_guard<std::mutex> lock(turn);
    PLXFILE ticket = nullptr;
    if (closing.size() >= std::size_t(windowSize) || LxHandOverFile(file.handle(), &ticket) != NO_ERROR) return;
    file.release();
    closing.push_back(ticket);
    queued.notify_one();
}

bool Ahead::reserve() {
    int left = room.load(std::memory_order_relaxed);
    do {
        if (left <= 0) return false;
    } while (!room.compare_exchange_weak(left, left - 1, std::memory_order_relaxed));
    state_ = State::Reserved;
    return true;
}

void Ahead::release() {
    if (state_ == State::Idle) return;
    state_ = State::Idle;
    room.fetch_add(1, std::memory_order_relaxed);
}

void Ahead::begin(OpenFile& file) {
    work_ = FileWork::Failed;
    found_ = 0;
    unwanted_ = false;
    PLXFILE ticket = nullptr;
    if (LxHandOverFile(file.handle(), &ticket) != NO_ERROR) {
        kept_.adopt(file.release());
        state_ = State::Kept;
        return;
    }
    file.release();
    const std::lock_guard<std::mutex> lock(turn);
    ticket_ = ticket;
    state_ = State::Queued;
    queue.push_back(this);
    queued.notify_one();
}

FileWork Ahead::finish(OpenFile& file, short& found) {
    found = 0;
    std::unique_lock<std::mutex> lock(turn);
    if (state_ == State::Queued) {
        // No searcher has begun it: it is searched here and now, as without searchers.
        std::erase(queue, this);
        state_ = State::Done;
        lock.unlock();
        HFILE handle = 0;
        const APIRET taken = LxTakeOverFile(ticket_, &handle);
        ticket_ = nullptr;
        release();
        if (taken != NO_ERROR) return FileWork::Failed;
        file.adopt(handle);
        return searchWork(handle, found);
    }
    if (state_ == State::Kept) {
        lock.unlock();
        file.adopt(kept_.release());
        release();
        return searchWork(file.handle(), found);
    }
    while (state_ == State::Running) {
        done.wait_for(lock, kKeyLookInterval);
        if (state_ != State::Running) break;
        lock.unlock();
        const bool abort = abortCheck();
        lock.lock();
        if (abort) {
            drop(lock);
            return FileWork::Abort;
        }
    }
    PLXFILE ticket = std::exchange(ticket_, nullptr);
    const FileWork work = work_;
    found = found_;
    lock.unlock();
    release();
    HFILE handle = 0;
    if (ticket == nullptr || LxTakeOverFile(ticket, &handle) != NO_ERROR)
        return work == FileWork::Abort ? FileWork::Abort : FileWork::Failed;
    file.adopt(handle);
    return work;
}

// With the lock: a queued file leaves the queue; a running search is told to stop and waited
// for. The file is closed when the caller's guard goes.
void Ahead::drop(std::unique_lock<std::mutex>& lock) {
    if (state_ == State::Queued) {
        std::erase(queue, this);
    } else if (state_ == State::Running) {
        unwanted_ = true;
        unwantedCount.fetch_add(1, std::memory_order_release);
        while (state_ == State::Running) done.wait(lock);
        unwantedCount.fetch_sub(1, std::memory_order_release);
    }
    state_ = State::Done;
}

Ahead::~Ahead() {
    if (state_ == State::Idle) return;
    PLXFILE ticket = nullptr;
    {
        std::unique_lock<std::mutex> lock(turn);
        if (state_ == State::Queued || state_ == State::Running) drop(lock);
        ticket = std::exchange(ticket_, nullptr);
    }
    if (ticket != nullptr) closeTicket(ticket);
    release();
}

}  // namespace nuko::readahead
